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

    static void purge(const PurgeArguments& arguments);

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
};

}  // namespace vci
