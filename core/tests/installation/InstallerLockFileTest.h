#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vci/InstallerLockFile.h"
#include "vci/testsupport/TemporaryFolder.h"

// An installation root of its own in a fresh folder.
class InstallerLockFileTest : public ::testing::Test {
protected:
    bool freeNow() const { return vci::InstallerLockFile(root).tryLock(); }

    vci::testsupport::TemporaryFolder folder;
    std::string root = folder.join("install root");
};
