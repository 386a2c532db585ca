#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vci/VciLog.h"
#include "vci/constants/EnvironmentVariables.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"

// The log file named by QF_DEBUG_LOG in a folder of the test's own.
class VciLogTest : public ::testing::Test {
protected:
    void TearDown() override { vci::VciLog::closeLog(); }
    vci::testsupport::TemporaryFolder folder;
    std::string logFile = folder.join("install.log");
    vci::testsupport::ScopedEnvironmentVariable logVariable{vci::ENV_DEBUG_LOG, logFile};
};
