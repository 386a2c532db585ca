#include <gtest/gtest.h>

#include <stdexcept>

#include "servicefw/FrameworkException.h"
#include "vci/VciUtils.h"
#include "vci/testsupport/TemporaryFolder.h"

namespace {

// Only here does a library folder that does not exist fail the update of the
// library path; Windows' SetDllDirectoryW takes any folder.
TEST(InstallerHooksLoadingPosixTest, RootWithoutLibraryFolderFailsUpdatingTheLibraryPath) {
    vci::testsupport::TemporaryFolder folder;
    try {
        vci::VciUtils::getInstallerHooks(folder.path() + "/nowhere", true);
        FAIL() << "no exception";
    } catch (const servicefw::FrameworkException& e) {
        FAIL() << "reached the framework: " << e.what();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "error updating dll path: 2");
    }
}

}  // namespace
