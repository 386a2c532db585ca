#include <memory>

#include "UninstallerTest.h"
#include "vci/base/TextConversion.h"
#include "vci/testsupport/RawCommandLine.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"

#include <windows.h>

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

    const std::string log = vci::testsupport::readText(logFile);
    EXPECT_NE(log.find("Exception happened!\n\tThe uninstall helper's command line would be longer than 1024"),
              std::string::npos)
        << log;
}

// A Windows process keeps all 32 bits of its exit code.
TEST_F(UninstallerTest, StopCodeBeyondOneByteIsTheExitCode) {
    installation.steer("stopConnector", 256);
    EXPECT_EQ(runUninstaller(), 256);
    expectOnlyTheVersionPurged();
}

// The arguments are the C runtime's: a doubled quote inside quotes is one quote
// and the argument goes on past the blank, where the shell's splitter would end
// it there and start another. The one argument, a bare value, is refused whole.
TEST_F(UninstallerTest, ArgumentsAreSplitAsTheCRuntimeSplitsThem) {
    std::vector<std::unique_ptr<vci::testsupport::ScopedEnvironmentVariable>> variables;
    for (const auto& [name, value] : runEnvironment()) {
        variables.push_back(std::make_unique<vci::testsupport::ScopedEnvironmentVariable>(name, value));
    }
    const std::wstring program = vci::widen(uninstallerProgram());
    const unsigned long exitCode =
        vci::testsupport::runWithRawCommandLine(program, L"\"" + program + L"\" \"a\"\"b c\"");

    EXPECT_EQ(exitCode, 77u);
    const std::string log = vci::testsupport::readText(logFile);
    EXPECT_NE(log.find("Illegal Argument...\n\tInvalid Key: a\"b c\n"), std::string::npos) << log;
}
