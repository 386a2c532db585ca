#pragma once

#include <string>

namespace vci {

// Removes a folder with everything in it, depth first. A symbolic link is removed
// as a link: nothing outside the tree is ever reached through one.
class TreeRemover {
public:
    // Throws the file-system exceptions of Poco (FileNotFoundException,
    // FileAccessDeniedException, ...) naming the entry that could not be removed;
    // what was removed before stays removed.
    static void removeTree(const std::string& path);
    // Removes everything inside a folder that is already open (the descriptor
    // stays open and the folder itself stays); `path` only names it in errors.
    static void emptyFolder(int folderDescriptor, const std::string& path);
};

}  // namespace vci
