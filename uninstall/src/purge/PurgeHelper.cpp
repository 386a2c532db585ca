#include "PurgeHelper.h"

#include <algorithm>

#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"

namespace vci {

namespace {

constexpr int RETRY_WAITS_MILLISECONDS[] = {1000, 2000, 3000, 4000};
// Enough to name what held the version; a tree left whole is not listed in full.
constexpr std::size_t REPORTED_FILES = 20;
constexpr int REPORTED_DEPTH = 32;

}  // namespace

std::vector<PurgeHelper::Removal> PurgeHelper::entriesToRemove(const std::string& directory) {
    std::vector<Removal> entries;
    for (const PurgePlatform::Entry& listed : PurgePlatform::listEntries(directory)) {
        if (listed.name != INSTALLER_FOLDER) {
            entries.push_back(Removal{directory + platform::PATH_SEPARATOR + listed.name, listed.isFolder});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Removal& a, const Removal& b) { return a.path < b.path; });
    return entries;
}

bool PurgeHelper::deleteTreeWithRetries(const std::string& path) {
    int result = PurgePlatform::deleteTree(path);
    for (int wait : RETRY_WAITS_MILLISECONDS) {
        if (result != PurgePlatform::SHARING_VIOLATION) {
            break;
        }
        PurgePlatform::sleepMilliseconds(wait);
        result = PurgePlatform::deleteTree(path);
    }
    return result == 0;
}

// Whether the entry is gone is what counts, not the individual call results:
// the folder's own removal after the tree delete normally fails because the
// tree delete already took it, and an entry that vanished meanwhile is gone too.
bool PurgeHelper::removeEntry(const Removal& entry) {
    if (entry.isFolder) {
        deleteTreeWithRetries(entry.path);
        PurgePlatform::removeDirectory(entry.path);
    } else {
        PurgePlatform::deleteFile(entry.path);
    }
    return !PurgePlatform::exists(entry.path);
}

void PurgeHelper::collectFiles(const Removal& entry, std::vector<std::string>& files, std::size_t limit,
                               int depth) {
    if (files.size() >= limit || !PurgePlatform::exists(entry.path)) return;
    const std::size_t before = files.size();
    if (entry.isFolder && depth > 0) {
        for (const PurgePlatform::Entry& inside : PurgePlatform::listEntries(entry.path)) {
            collectFiles(Removal{entry.path + platform::PATH_SEPARATOR + inside.name, inside.isFolder}, files, limit,
                         depth - 1);
        }
    }
    // A folder that kept nothing below it is itself what was held.
    if (files.size() == before) files.push_back(entry.path);
}

std::vector<std::string> PurgeHelper::purge(const PurgeArguments& arguments) {
    PurgePlatform::queueForInstallerLock();
    if (arguments.processId) {
        PurgePlatform::waitForProcess(*arguments.processId, PROCESS_WAIT_MILLISECONDS);
    }
    PurgePlatform::takeInstallerLock();
    const std::string& directory = arguments.installDirectory;
    bool everyEntryRemoved = true;
    std::vector<std::string> leftBehind;
    for (const Removal& entry : entriesToRemove(directory)) {
        if (!removeEntry(entry)) {
            everyEntryRemoved = false;
            collectFiles(entry, leftBehind, REPORTED_FILES, REPORTED_DEPTH);
        }
    }
    if (everyEntryRemoved) {
        deleteTreeWithRetries(directory);
        PurgePlatform::removeDirectory(directory);
    }
    return leftBehind;
}

}  // namespace vci
