/*
 * Checks how the installer program ends when it never reaches its workflow: a pre-warm run stops
 * quietly with 0, while bad arguments or unusable properties end it with 99 and a message. The
 * failing cases form a table, and each one spoils the arguments or the properties folder in its
 * own way before the fixture runs the program.
 */
#include <fstream>
#include <functional>

#include "program/InstallerProgramFixture.h"

using installertest::InstallerProgramTest;
namespace fs = std::filesystem;

namespace {

TEST_F(InstallerProgramTest, PreWarmRunEndsAtOnceWithZero) {
    const installertest::ChildRun result = run({"-prewarm", "true"});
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
        {"properties line without a key",
         {},
         [this] { std::ofstream(tree / vci::PROPS_FOLDER / vci::PROPERTIES_FILE, std::ios::app) << "=x\n"; },
         "Invalid or missing key in properties file: (=x)"},
        {"no props folder", {}, [this] { fs::remove_all(tree / vci::PROPS_FOLDER); }, "Couldn't find properties file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each case starts by undoing the one before: a
        // fresh properties folder without the appended line, and no old log whose text could
        // satisfy the checks.
        fs::remove_all(tree / vci::PROPS_FOLDER);
        fs::copy(fs::path(VCI_STAGE_DIR) / vci::PROPS_FOLDER, tree / vci::PROPS_FOLDER);
        fs::remove_all(installRoot);
        fs::remove(logFile);
        c.arrange();

        expectFailureBeforeTheWorkflow(c.arguments, c.message);
    }
}

}  // namespace
