#pragma once

#include <string>
#include <vector>

#include "InstallerTestSupport.h"
#include "vci/PlatformProfile.h"
#include "vci/installer/UserMessages.h"

namespace installertest {

// The installer program's file name where a test puts a stand-in for it.
inline const std::string INSTALLER_PROGRAM = std::string("vespraconnectorinstaller") + vci::platform::EXECUTABLE_SUFFIX;

class HandOverTest : public WorkflowFixture {
protected:
    // A background update whose newly fetched installer cannot be started ends
    // with 88, the general text, and the old connector started again.
    void expectNotStarted(const std::string& installer) {
        SCOPED_TRACE(installer);
        const std::size_t logBefore = log().size();
        tasks = FakeTasks();
        tasks.grabUpdate = true;
        tasks.grabbedInstaller = installer;
        tasks.startOld = true;
        exitCode = 66;

        EXPECT_EQ(runWorkflow({"-updateinbackground", "true"}), 88);
        EXPECT_EQ(err, vci::UserMessages::generalText() + "\n");
        EXPECT_EQ(tasks.calls, (std::vector<std::string>{"shouldGrabUpdateFromWeb", "grabInstallerFromWeb",
                                                         "shouldStartOldVESPRAConnector", "startOldVESPRAConnector"}));
        EXPECT_NE(log().substr(logBefore).find("] Exception happened!\n\tThe new executable didn't start\n"),
                  std::string::npos);
    }

    const std::vector<std::string> commandLine{"-mode", "silent", "-source", "/a folder/with blanks", "-bat"};
};

}  // namespace installertest
