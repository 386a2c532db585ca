/*
 * Compares paths built by InstallationLayout with expected text and touches no file or folder.
 * Inputs and expected paths are written with "/" and pass through native(), so one table serves
 * each platform's separator. The table holds results both of layout objects, which carry a root
 * and a subroot, and of static calls that take a folder and need no object.
 */
#include <gtest/gtest.h>

#include <string>

#include "vci/InstallationLayout.h"
#include "vci/PlatformProfile.h"

using vci::InstallationLayout;

namespace {

// The table writes paths with "/"; the layout joins with the platform separator.
std::string native(std::string path) {
    for (char& c : path) {
        // Takes just the first character of the separator, so this works as long as the separator
        // is a single character.
        if (c == '/') c = vci::platform::PATH_SEPARATOR[0];
    }
    return path;
}

}  // namespace

TEST(InstallationLayoutTest, GivesEveryPathOfTheTreesJoinedAsGiven) {
    const std::string tag = vci::platform::PLATFORM_TAG;
    const InstallationLayout layout(native("/home/u/.local/share/Quillfern"), "VESPRAConnector");
    // The root already ends in a separator and the join adds its own: "/root/" + "/" + "Sub" gives
    // "/root//Sub". The doubled separator is expected, since the layout does not tidy what it is
    // given.
    const InstallationLayout trailing(native("/root/"), "Sub");
    const InstallationLayout emptySubroot(native("/root"), "");

    struct Case {
        const char* what;
        std::string actual;
        std::string expected;
    };
    const Case cases[] = {
        {"subroot folder", layout.subrootFolder(), "/home/u/.local/share/Quillfern/VESPRAConnector"},
        {"version folder", layout.versionFolder(InstallationLayout::versionFolderName("1.8.0.0")),
         "/home/u/.local/share/Quillfern/VESPRAConnector/v1.8.0.0"},
        {"trailing separator kept", trailing.versionFolder("v2"), "/root//Sub/v2"},
        {"empty subroot kept", emptySubroot.subrootFolder(), "/root/"},
        {"installer folder", InstallationLayout::installerFolder(native("/i/v1")), "/i/v1/vci"},
        {"props folder", InstallationLayout::propsFolder(native("/t")), "/t/props"},
        {"properties file", InstallationLayout::propertiesFile(), "props/generated.properties"},
        {"program folder", InstallationLayout::programFolder(native("/t")), "/t/bin/" + tag},
        {"hook bundle folder", InstallationLayout::hooksBundleFolder(native("/t/bin/" + tag)),
         "/t/bin/" + tag + "/vespraconnector_installer_plugins/installerhooks/vespraconnector/installerhooksbundle"},
        {"pending record", InstallationLayout::pendingRecord(native("/m")), "/m/UpdatePending.json"},
    };
    // The actual path is compared unconverted, so a "/" that the layout wrote itself would show up
    // where the platform's separator differs.
    for (const Case& c : cases) EXPECT_EQ(c.actual, native(c.expected)) << c.what;

    EXPECT_EQ(layout.root(), native("/home/u/.local/share/Quillfern"));
    EXPECT_EQ(layout.subroot(), "VESPRAConnector");
}
