#pragma once

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include "InstallerTestSupport.h"
#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"

namespace installertest {

struct ChildRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The staged program, copied into a tree of the test's own so its build-time
// properties can be varied; the libraries beside it are linked, not copied,
// where the system lets the test make links.
class InstallerProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin);
        fs::copy_file(fs::path(VCI_STAGE_BIN_DIR) / PROGRAM, bin / PROGRAM);
        for (const auto& entry : fs::directory_iterator(VCI_STAGE_BIN_DIR)) {
            if (entry.path().filename().string().find(vci::platform::BUNDLE_SUFFIX) != std::string::npos) {
                std::error_code notLinked;
                fs::create_symlink(entry.path(), bin / entry.path().filename(), notLinked);
                if (notLinked) fs::copy_file(entry.path(), bin / entry.path().filename());
            }
        }
        fs::copy(fs::path(VCI_STAGE_DIR) / vci::PROPS_FOLDER, tree / vci::PROPS_FOLDER);
    }

    ChildRun run(const std::vector<std::string>& arguments) {
        Poco::Process::Env env{{vci::ENV_HOME, (temp.directory() / "home").string()},
                               {vci::ENV_XDG_DATA_HOME, (temp.directory() / "data").string()},
                               {"TMPDIR", (temp.directory() / "tmp").string()},
                               {vci::ENV_INSTALL_ROOT, installRoot.string()},
                               {vci::ENV_DEBUG_LOG, logFile.string()}};
        fs::create_directories(temp.directory() / "tmp");
        Poco::Pipe outPipe, errPipe;
        Poco::ProcessHandle child = Poco::Process::launch((bin / PROGRAM).string(), arguments,
                                                          temp.directory().string(), nullptr, &outPipe, &errPipe, env);
        ChildRun result;
        Poco::PipeInputStream outStream(outPipe), errStream(errPipe);
        Poco::StreamCopier::copyToString(outStream, result.out);
        Poco::StreamCopier::copyToString(errStream, result.err);
        result.exitCode = child.wait();
        return result;
    }

    // Runs the program until it fails before its workflow; the failure must end
    // it with 99, say `message` on the error stream and close the log after it.
    void expectFailureBeforeTheWorkflow(const std::vector<std::string>& arguments, const std::string& message) {
        const ChildRun result = run(arguments);
        EXPECT_EQ(result.exitCode, 99);
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
        const std::string text = log();
        EXPECT_NE(text.find("] Exception happened!\n\t" + message), std::string::npos) << text;
        EXPECT_NE(text.find("Log output completed"), std::string::npos) << text;
    }

    std::string log() const { return readFile(logFile); }

    static inline const std::string PROGRAM = std::string("vespraconnectorinstaller") + vci::platform::EXECUTABLE_SUFFIX;

    TemporaryFolder temp;
    fs::path tree = temp.directory() / "tree";
    fs::path bin = tree / vci::BIN_FOLDER / vci::platform::PLATFORM_TAG;
    fs::path installRoot = temp.directory() / "install";
    fs::path logFile = temp.directory() / "installer.log";
};

}  // namespace installertest
