#include <fstream>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include "InstallerTestSupport.h"
#include "vci/VciConstants.h"

namespace fs = std::filesystem;

namespace {

struct ChildRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The staged program, copied into a tree of the test's own so its build-time
// properties can be varied; the libraries beside it are linked, not copied.
class InstallerProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin);
        fs::copy_file(fs::path(VCI_STAGE_BIN_DIR) / "vespraconnectorinstaller", bin / "vespraconnectorinstaller");
        for (const auto& entry : fs::directory_iterator(VCI_STAGE_BIN_DIR)) {
            if (entry.path().filename().string().find(".so") != std::string::npos) {
                fs::create_symlink(entry.path(), bin / entry.path().filename());
            }
        }
        fs::copy(fs::path(VCI_STAGE_DIR) / vci::PROPS_FOLDER, tree / vci::PROPS_FOLDER);
    }

    ChildRun run(const std::vector<std::string>& arguments) {
        Poco::Process::Env env{{"HOME", (temp.directory() / "home").string()},
                               {"XDG_DATA_HOME", (temp.directory() / "data").string()},
                               {"TMPDIR", (temp.directory() / "tmp").string()},
                               {"QF_VPC_INSTALL_ROOT", installRoot.string()},
                               {"QF_DEBUG_LOG", logFile.string()}};
        fs::create_directories(temp.directory() / "tmp");
        Poco::Pipe outPipe, errPipe;
        Poco::ProcessHandle child = Poco::Process::launch((bin / "vespraconnectorinstaller").string(), arguments,
                                                          temp.directory().string(), nullptr, &outPipe, &errPipe, env);
        ChildRun result;
        Poco::PipeInputStream outStream(outPipe), errStream(errPipe);
        Poco::StreamCopier::copyToString(outStream, result.out);
        Poco::StreamCopier::copyToString(errStream, result.err);
        result.exitCode = child.wait();
        return result;
    }

    std::string log() const { return installertest::readFile(logFile); }

    installertest::TemporaryFolder temp;
    fs::path tree = temp.directory() / "tree";
    fs::path bin = tree / vci::BIN_FOLDER / "linux64";
    fs::path installRoot = temp.directory() / "install";
    fs::path logFile = temp.directory() / "installer.log";
};

TEST_F(InstallerProgramTest, PreWarmRunEndsAtOnceWithZero) {
    const ChildRun result = run({"-prewarm", "true"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out + result.err, "");
    // A pre-warm run leaves the log open, so there is no closing line.
    EXPECT_NE(log().find("Log output starting"), std::string::npos);
    EXPECT_EQ(log().find("Log output completed"), std::string::npos);
}

TEST_F(InstallerProgramTest, FailureBeforeTheWorkflowEndsWith99AndSaysWhy) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::function<void()> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"bare value first", {"value", "-mode", "silent"}, [] {}, "Invalid Key: value"},
        {"argument that is not UTF-8", {"-source", "\xff"}, [] {}, "bad conversion"},
        {"properties line without a key",
         {},
         [this] { std::ofstream(tree / vci::PROPS_FOLDER / vci::PROPERTIES_FILE, std::ios::app) << "=x\n"; },
         "Invalid or missing key in properties file: (=x)"},
        {"no props folder", {}, [this] { fs::remove_all(tree / vci::PROPS_FOLDER); }, "Couldn't find properties file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree / vci::PROPS_FOLDER);
        fs::copy(fs::path(VCI_STAGE_DIR) / vci::PROPS_FOLDER, tree / vci::PROPS_FOLDER);
        fs::remove_all(installRoot);
        fs::remove(logFile);
        c.arrange();

        const ChildRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 99);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        const std::string text = log();
        EXPECT_NE(text.find("] Exception happened!\n\t" + c.message), std::string::npos) << text;
        EXPECT_NE(text.find("Log output completed"), std::string::npos) << text;
    }
}

}  // namespace
