#pragma once

#include <string>
#include <vector>

#include "PurgeArguments.h"
#include "PurgePlatform.h"

namespace vci {

// Deletes a connector version directory once the uninstaller has ended. The
// installer's own folder goes last, and only when everything else went,
// so that a half-removed version keeps what is needed to uninstall it again.
class PurgeHelper {
public:
    static constexpr int PROCESS_WAIT_MILLISECONDS = 10000;

    // Returns the files that are still there after the retries.
    static std::vector<std::string> purge(const PurgeArguments& arguments);

private:
    struct Removal {
        std::string path;
        bool isFolder;
    };

    // The entries of the first pass, in ascending order of their full paths.
    static std::vector<Removal> entriesToRemove(const std::string& directory);

    // Retries while the tree is busy: at once, then after 1, 2, 3 and 4 seconds.
    static bool deleteTreeWithRetries(const std::string& path);

    static bool removeEntry(const Removal& entry);

    // The files at or below the path (links as files), at most `limit` of them.
    static void collectFiles(const Removal& entry, std::vector<std::string>& files, std::size_t limit, int depth);
};

}  // namespace vci
