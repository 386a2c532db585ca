#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "installation/InstallerLockFileTest.h"
#include "vci/InstallerLockFile.h"
#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"

using vci::InstallerLockFile;
using vci::testsupport::ScopedEnvironmentVariable;

namespace {

// Stands for the handle a hand-over leaves open in the new installer.
HANDLE inheritedCopy(const InstallerLockFile& lock) {
    HANDLE copy = nullptr;
    EXPECT_TRUE(::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(lock.handle()),
                                  ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    return copy;
}

bool isOpen(HANDLE handle) {
    DWORD flags = 0;
    return ::GetHandleInformation(handle, &flags) != 0;
}

}  // namespace

// A lock here belongs to the process that took it, so a handed-over handle
// carries none: the run queues through it and takes the lock with a handle of
// its own once nobody holds it, and the inherited copy does not linger. (The
// hand-over between two processes is what the purge helper's and the Windows
// programs' tests show.)
TEST_F(InstallerLockFileTest, HandedOverHandleLetsTheRunTakeTheLockThroughItsOwnHandle) {
    auto first = std::make_unique<InstallerLockFile>(root);
    HANDLE handedOver = inheritedCopy(*first);
    first.reset();
    const ScopedEnvironmentVariable variable{vci::ENV_INSTALLER_LOCK,
                                             std::to_string(reinterpret_cast<intptr_t>(handedOver))};
    const std::unique_ptr<InstallerLockFile> run = InstallerLockFile::acquireForRun(root);
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->isHeld());
    EXPECT_EQ(std::getenv(vci::ENV_INSTALLER_LOCK), nullptr);
    EXPECT_FALSE(isOpen(handedOver));
    EXPECT_NE(run->handle(), reinterpret_cast<intptr_t>(handedOver));
    EXPECT_FALSE(freeNow());
}

TEST_F(InstallerLockFileTest, AFolderPlantedAtTheLockFilesNameIsRefused) {
    folder.makeFolder("install root" + std::string(vci::platform::PATH_SEPARATOR) + vci::INSTALLER_LOCK_FILE);
    EXPECT_THROW(InstallerLockFile{root}, std::runtime_error);
}
