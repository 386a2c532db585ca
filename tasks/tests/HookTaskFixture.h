#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "SampleConnectorLayout.h"
#include "vci/PlatformProfile.h"
#include "vci/Properties.h"
#include "vci/VciLog.h"
#include "vci/base/TextConversion.h"
#include "vci/constants/EnvironmentVariables.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/Processes.h"
#include "vci/testsupport/SampleInstallation.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"

// Properties of the test tree with a command line chosen by the test.
class CommandLineProperties : public vci::Properties {
public:
    explicit CommandLineProperties(const std::vector<std::string>& arguments) {
        std::vector<std::wstring> wide;
        for (const auto& argument : arguments) wide.push_back(vci::widen(argument));
        std::vector<const wchar_t*> argv;
        for (const auto& argument : wide) argv.push_back(argument.c_str());
        overlayArgv(static_cast<int>(argv.size()), argv.data());
    }
};

// A private installation root and log for each test; the sample connector is
// installed where a test asks for it.
class HookTaskFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vci::VciLog::openLog()); }
    void TearDown() override { vci::VciLog::closeLog(); }

    void configure(const std::vector<std::string>& arguments) {
        properties = std::make_unique<CommandLineProperties>(arguments);
    }
    vci::testsupport::SampleInstallation& installAt(const std::string& location) {
        installations.push_back(std::make_unique<vci::testsupport::SampleInstallation>(location));
        return *installations.back();
    }

    // The log is buffered: closing and reopening it brings every line to disk.
    std::string log() const {
        vci::VciLog::closeLog();
        vci::VciLog::openLog();
        return vci::testsupport::readText(logFile);
    }
    // Each message is a whole log entry, and they appear in this order.
    void expectLogged(const std::vector<std::string>& messages) const {
        const std::string content = log();
        std::size_t from = 0;
        for (const auto& message : messages) {
            const auto at = content.find("] " + message + "\n", from);
            ASSERT_NE(at, std::string::npos) << "missing or out of order: " << message << "\nlog:\n" << content;
            from = at + message.size();
        }
    }
    void expectNotLogged(const std::string& message) const {
        EXPECT_EQ(log().find(message), std::string::npos) << log();
    }

    vci::testsupport::TemporaryFolder folder;
    std::string logFile = folder.path() + "/install.log";
    vci::testsupport::ScopedEnvironmentVariable installRoot{vci::ENV_INSTALL_ROOT, folder.path()};
    vci::testsupport::ScopedEnvironmentVariable dataHome{vci::ENV_XDG_DATA_HOME, folder.path()};
    vci::testsupport::ScopedEnvironmentVariable logVariable{vci::ENV_DEBUG_LOG, logFile};
    std::unique_ptr<CommandLineProperties> properties;
    // Declared last: any connector still running is ended before the folder goes.
    std::vector<std::unique_ptr<vci::testsupport::SampleInstallation>> installations;
};
