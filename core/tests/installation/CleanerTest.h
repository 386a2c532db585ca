#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "TestProperties.h"
#include "vci/Cleaner.h"
#include "vci/PlatformProfile.h"
#include "vci/testsupport/TemporaryFolder.h"

// Subroots "S" (current) and "D" (former) in a folder of the test's own.
class CleanerTest : public ::testing::Test {
protected:
    void SetUp() override {
        properties.put("connector.subroot", "S");
        properties.put("connector.subroot.defunct", "D");
    }

    // <root>/<relative> with the platform separator.
    std::string at(std::string relative) const {
        for (char& c : relative) {
            if (c == '/') c = vci::platform::PATH_SEPARATOR[0];
        }
        return folder.join(relative);
    }

    bool accepted(const std::string& path) {
        try {
            vci::Cleaner cleaner(path, properties);
            return true;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), path + " is not a Connector install location");
            return false;
        }
    }

    vci::testsupport::TemporaryFolder folder;
    TestProperties properties;
};
