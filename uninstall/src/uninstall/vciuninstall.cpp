/*
 * Runs the uninstaller between opening and closing its log, and turns whatever happens into one
 * exit code. The installer lock comes first; without it neither the hooks nor the helper runs. The
 * hooks then run while the installation is still in place, and the helper starts last, taking over
 * the lock. Failures are logged as they occur, and the first one decides the code.
 */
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

const std::string ILLEGAL_ARGUMENT_LINE = "Illegal Argument...\n\t";

// Logs each failure but keeps the first code: if the stop hook ends with 5 and the helper then
// fails to start, both lines are logged and 5 is returned.
void failWith(int& exitCode, int code, const std::string& line) {
    vci::VciLog::writeToLog(line);
    if (exitCode == vci::ExitCodes::SUCCESS) {
        exitCode = code;
    }
}

// Failing hooks must not keep the files from going: whatever happened, the
// helper is started afterwards.
int runHookSteps(const vci::Properties& properties) {
    int exitCode = vci::ExitCodes::SUCCESS;
    try {
        vci::Uninstaller::runHookSteps(properties);
    } catch (const vci::ConnectorStopFailed& failure) {
        failWith(exitCode, failure.getCode(), vci::EXCEPTION_LINE + std::string(failure.what()));
    } catch (const std::invalid_argument& failure) {
        failWith(exitCode, vci::ExitCodes::EXTERNAL_FAILURE, ILLEGAL_ARGUMENT_LINE + failure.what());
    } catch (const std::exception& failure) {
        failWith(exitCode, vci::ExitCodes::GENERAL_FAILURE, vci::EXCEPTION_LINE + std::string(failure.what()));
    }
    return exitCode;
}

int uninstall(const std::vector<std::wstring>& wideArguments) {
    int exitCode = vci::ExitCodes::SUCCESS;
    try {
        std::vector<const wchar_t*> arguments;
        for (const std::wstring& argument : wideArguments) {
            // These pointers borrow from wideArguments, which outlives them.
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
            return vci::ExitCodes::INSTALLATION_IN_PROGRESS;
        }

        exitCode = runHookSteps(properties);
        vci::PurgeHelperLauncher::start(properties.getInstallLocation(), installerLock.get());
    } catch (const std::invalid_argument& failure) {
        failWith(exitCode, vci::ExitCodes::EXTERNAL_FAILURE, ILLEGAL_ARGUMENT_LINE + failure.what());
    } catch (const std::exception& failure) {
        failWith(exitCode, vci::ExitCodes::GENERAL_FAILURE, vci::EXCEPTION_LINE + std::string(failure.what()));
    }
    // A failure code the caller would read as success is reported as a failure
    // of its own.
    if (exitCode != vci::ExitCodes::SUCCESS && vci::endsAsSuccess(exitCode)) {
        exitCode = vci::ExitCodes::GENERAL_FAILURE;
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
