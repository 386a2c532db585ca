#include "UninstallerTest.h"

using namespace uninstallertest;

// The helper takes a command line of 1024 characters at most. One that would be
// longer is refused whole: cut short, the installation path could name another
// folder.
TEST_F(UninstallerTest, RefusesToStartTheHelperWhenItsCommandLineWouldBeTooLong) {
    std::string longRoot = join(root, "deep");
    while (longRoot.size() < 1000) {
        longRoot = join(longRoot, std::string(60, 'd'));
    }

    EXPECT_EQ(runUninstaller({"-bat"}, {{vci::ENV_INSTALL_ROOT, longRoot}}), 99);

    const std::string log = readFile(logFile);
    EXPECT_NE(log.find("Exception happened!\n\tThe uninstall helper's command line would be longer than 1024"),
              std::string::npos)
        << log;
}
