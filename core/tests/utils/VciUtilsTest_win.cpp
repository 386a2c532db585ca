#include <gtest/gtest.h>

#include <string>

#include "vci/VciUtils.h"
#include "vci/constants/EnvironmentVariables.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"

using vci::VciUtils;
using vci::testsupport::ScopedEnvironmentVariable;

// The root lies in the profile the environment names; without one, in the
// profile the system keeps for the user, never relative to the current folder.
TEST(VciUtilsTest, DefaultInstallationRootFollowsTheProfile) {
    ScopedEnvironmentVariable profile(vci::ENV_USERPROFILE, "C:\\Users\\Jos\xC3\xA9");
    EXPECT_EQ(VciUtils::getDefaultInstallationRoot(), "C:\\Users\\Jos\xC3\xA9\\AppData\\Local\\Quillfern");

    profile.unset();
    const std::string root = VciUtils::getDefaultInstallationRoot();
    ASSERT_GT(root.size(), 3u) << root;
    EXPECT_EQ(root.substr(1, 2), ":\\") << root;
    const std::string tail = "\\AppData\\Local\\Quillfern";
    ASSERT_GT(root.size(), tail.size()) << root;
    EXPECT_EQ(root.substr(root.size() - tail.size()), tail) << root;
}
