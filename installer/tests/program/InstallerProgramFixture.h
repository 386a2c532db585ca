/*
 * Runs the staged installer program as a child process in a folder tree made for one test, and
 * gathers its exit code, both output streams and its log. SetUp lays out the tree, after which a
 * test may change the properties there before it calls run. The paths all hang off one temporary
 * folder, and run points the program at them through environment variables. Two helpers build on
 * run: one checks a failure that comes before the workflow, the other prepares a source folder and
 * installs from it.
 */
#pragma once

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include "InstallerTestSupport.h"
#include "SampleConnectorLayout.h"
#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/Archives.h"
#include "vci/testsupport/SampleInstallation.h"
#include "vci/testsupport/StandIn.h"

namespace installertest {

struct ChildRun {
    // Holds -1 until run has waited for the child, so an unset result cannot pass for success.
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
            // Looks for the suffix anywhere in the name, so a library with a version number after
            // the suffix is taken along too.
            if (entry.path().filename().string().find(vci::platform::BUNDLE_SUFFIX) != std::string::npos) {
                // The overload with an error code reports a refused link instead of throwing,
                // which leaves the way open to the copy below.
                std::error_code notLinked;
                fs::create_symlink(entry.path(), bin / entry.path().filename(), notLinked);
                if (notLinked) fs::copy_file(entry.path(), bin / entry.path().filename());
            }
        }
        fs::copy(fs::path(VCI_STAGE_DIR) / vci::PROPS_FOLDER, tree / vci::PROPS_FOLDER);
    }

    ChildRun run(const std::vector<std::string>& arguments, const Poco::Process::Env& extra = {}) {
        Poco::Process::Env env{{vci::ENV_HOME, (temp.directory() / "home").string()},
                               {vci::ENV_XDG_DATA_HOME, (temp.directory() / "data").string()},
                               {"TMPDIR", (temp.directory() / "tmp").string()},
                               {vci::ENV_INSTALL_ROOT, installRoot.string()},
                               {vci::ENV_DEBUG_LOG, logFile.string()}};
        // insert keeps the entries that are already there, so extra can add variables but cannot
        // replace the five set above.
        env.insert(extra.begin(), extra.end());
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
        // The log puts the message on a line of its own after a tab. What follows the message is
        // not compared, so the beginning of a longer text is enough.
        EXPECT_NE(text.find("] Exception happened!\n\t" + message), std::string::npos) << text;
        EXPECT_NE(text.find("Log output completed"), std::string::npos) << text;
    }

    // Installs the sample connector from a source folder of its own, with the
    // connector's stop hook steered to fail with `code`.
    ChildRun runInstallWhoseStopHookFailsWith(int code) {
        const fs::path source = temp.directory() / "source";
        const fs::path packages = source / vci::PACKAGES_FOLDER;
        {
            // The block ends the life of the sample installation object once its folder is zipped,
            // before the program starts.
            const vci::testsupport::SampleInstallation connector((temp.directory() / "connector").string());
            vci::testsupport::zipFolder(connector.location(), packages / vci::platform::PLATFORM_TAG / "connector.zip");
        }
        writeFile(temp.directory() / "common" / vci::PROPS_FOLDER / "marker.txt", "common package");
        vci::testsupport::zipFolder(temp.directory() / "common", packages / "common" / "common.zip");
        const fs::path installerTree = temp.directory() / "installer";
        vci::testsupport::placeStandIn(installerTree / vci::Properties().getInstallerExecutable());
        // The version here and the one in the archive's name below agree; change them together.
        writeFile(installerTree / vci::PROPS_FOLDER / vci::PROPERTIES_FILE, "installer.version=9.1.0.0\n");
        vci::testsupport::zipFolder(installerTree, source / "vci-9.1.0.0.zip");
        const fs::path steering = temp.directory() / "steering.properties";
        // A code of 256 gives the line stopConnector=256; the path of this file goes to run as an
        // extra environment variable.
        writeFile(steering, "stopConnector=" + std::to_string(code) + "\n");

        return run({"-mode", "silent", "-source", source.string()},
                   {{sampleconnector::RESULTS_FILE_VARIABLE, steering.string()}});
    }

    std::string log() const { return vci::testsupport::readText(logFile); }

    static inline const std::string PROGRAM = std::string("vespraconnectorinstaller") + vci::platform::EXECUTABLE_SUFFIX;

    // Members are initialised in the order they are declared: temp comes first because the paths
    // below are built from it, and tree comes before bin, which lies inside it.
    TemporaryFolder temp;
    fs::path tree = temp.directory() / "tree";
    fs::path bin = tree / vci::BIN_FOLDER / vci::platform::PLATFORM_TAG;
    fs::path installRoot = temp.directory() / "install";
    fs::path logFile = temp.directory() / "installer.log";
};

}  // namespace installertest
