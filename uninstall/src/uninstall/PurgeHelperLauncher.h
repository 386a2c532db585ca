#pragma once

#include <string>
#include <vector>

namespace vci {

class InstallerLockFile;

// Starts a copy of the purge helper from a folder of its own outside the
// installation, so that nothing it deletes is in use, and does not wait for it:
// the helper waits for this process to end instead.
class PurgeHelperLauncher {
public:
    static constexpr const char* FORKING_LINE = "Forking off uninstall helper binary";
    static constexpr const char* HELPER_NAME = "vcipurge";

    // A lock given goes to the helper, which holds it until it ends, so that no
    // installer works in the root while the helper deletes: on Linux its handle
    // stays open in the helper; on Windows the helper queues for it through the
    // inherited handle and takes it once this process has ended.
    static void start(const std::string& installLocation, InstallerLockFile* lock = nullptr);

private:
    // A new folder only this user can write to, in the temporary directory.
    static std::string createPrivateFolder();
    static long currentProcessId();
    // Starts the program detached from this process's files and returns at once
    // with its process id.
    static long spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingDirectory, long long lockHandle);
};

}  // namespace vci
