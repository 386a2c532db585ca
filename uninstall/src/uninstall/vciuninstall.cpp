#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ConnectorStopFailed.h"
#include "PurgeHelperLauncher.h"
#include "Uninstaller.h"
#include "vciuninstall.h"
#include "vci/InstallerLockFile.h"
#include "vci/Properties.h"
#include "vci/VciConstants.h"
#include "vci/VciLog.h"
#include "vci/VciUtils.h"

namespace {

constexpr int EXIT_SUCCESS_CODE = 0;
constexpr int EXIT_ILLEGAL_ARGUMENT = 77;
constexpr int EXIT_OTHER_FAILURE = 99;

const std::string ILLEGAL_ARGUMENT_LINE = "Illegal Argument...\n\t";
const std::string EXCEPTION_LINE = "Exception happened!\n\t";

void failWith(int& exitCode, int code, const std::string& line) {
    vci::VciLog::writeToLog(line);
    if (exitCode == EXIT_SUCCESS_CODE) {
        exitCode = code;
    }
}

// Failing hooks must not keep the files from going: whatever happened, the
// helper is started afterwards.
int runHookSteps(const vci::Properties& properties) {
    int exitCode = EXIT_SUCCESS_CODE;
    try {
        vci::Uninstaller::runHookSteps(properties);
    } catch (const vci::ConnectorStopFailed& failure) {
        failWith(exitCode, failure.getCode(), EXCEPTION_LINE + failure.what());
    } catch (const std::invalid_argument& failure) {
        failWith(exitCode, EXIT_ILLEGAL_ARGUMENT, ILLEGAL_ARGUMENT_LINE + failure.what());
    } catch (const std::exception& failure) {
        failWith(exitCode, EXIT_OTHER_FAILURE, EXCEPTION_LINE + failure.what());
    }
    return exitCode;
}

int uninstall(const std::vector<std::wstring>& wideArguments) {
    int exitCode = EXIT_SUCCESS_CODE;
    try {
        std::vector<const wchar_t*> arguments;
        for (const std::wstring& argument : wideArguments) {
            arguments.push_back(argument.c_str());
        }
        vci::Properties properties;
        properties.overlayArgv(static_cast<int>(arguments.size()), arguments.data());

        // Never remove a version while an installer works in the same root.
        const std::unique_ptr<vci::InstallerLockFile> installerLock =
            vci::InstallerLockFile::acquireForRun(properties.getInstallRoot());
        if (installerLock == nullptr) {
            const std::string text =
                vci::IN_PROGRESS_TEXT_START + properties.getConnectorDisplayName() + vci::IN_PROGRESS_TEXT_END;
            vci::VciLog::writeToLog(text);
            std::fprintf(stderr, "%s\n", text.c_str());
            return vci::INSTALLATION_IN_PROGRESS_EXIT_CODE;
        }

        exitCode = runHookSteps(properties);
        vci::PurgeHelperLauncher::start(properties.getInstallLocation(), installerLock.get());
    } catch (const std::invalid_argument& failure) {
        failWith(exitCode, EXIT_ILLEGAL_ARGUMENT, ILLEGAL_ARGUMENT_LINE + failure.what());
    } catch (const std::exception& failure) {
        failWith(exitCode, EXIT_OTHER_FAILURE, EXCEPTION_LINE + failure.what());
    }
    // A failure code the caller would read as success is reported as a failure
    // of its own.
    if (exitCode != EXIT_SUCCESS_CODE && vci::endsAsSuccess(exitCode)) {
        exitCode = EXIT_OTHER_FAILURE;
    }
    return exitCode;
}

}  // namespace

int vci::runUninstaller(const std::vector<std::wstring>& arguments) {
    VciLog::openLog();
    const int exitCode = uninstall(arguments);
    VciLog::closeLog();
    return exitCode;
}
