/*
 * Turns entry folders into checked folders under the destination, leaving the look at each single
 * folder to the platform's makeFolder.
 */
#include "archive/TargetFolder.h"

#include "vci/PlatformProfile.h"

namespace vci {

std::string TargetFolder::pathOf(const std::string& relative) const {
    return relative.empty() ? destination : destination + platform::PATH_SEPARATOR + relative;
}

void TargetFolder::makeFolders(const std::string& relative, const std::string& entryName) {
    if (relative.empty()) return;
    // Held during the file system calls too, so no two threads make one folder at once. For
    // "a/b/c" the order is "a", "a/b", "a/b/c".
    std::lock_guard<std::mutex> guard(lock);
    if (checked.count(relative) != 0) return;
    // Parents first, each checked before anything is made below it.
    for (std::string::size_type end = relative.find(platform::PATH_SEPARATOR[0]); end != std::string::npos;
         end = relative.find(platform::PATH_SEPARATOR[0], end + 1)) {
        const std::string parent = relative.substr(0, end);
        if (checked.count(parent) == 0) {
            makeFolder(parent, entryName);
            checked.insert(parent);
        }
    }
    makeFolder(relative, entryName);
    checked.insert(relative);
}

}  // namespace vci
