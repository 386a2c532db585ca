#pragma once

#include <cstdint>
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
    // Removes everything inside a folder that is already open (the handle stays
    // open and the folder itself stays). Where the system lists a folder through
    // its descriptor, `path` only names it in errors; elsewhere the open handle
    // keeps the name from being moved away and the listing goes by `path`.
    static void emptyFolder(std::intptr_t folderHandle, const std::string& path);
};

}  // namespace vci
