/*
 * Walks the absolute path from the root down, making missing folders and checking existing ones.
 * Below the temporary directory an existing part must also belong to the effective user. The first
 * failure ends the walk with an exception; folders made before it stay.
 */
#include "tempspace/OwnerOnlyFolder.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <Poco/Exception.h>
#include <Poco/Path.h>

namespace vci {

namespace {

bool isBelow(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

// An existing part of the path: it must be a folder, and in the shared temporary
// directory one of the user's own.
void checkExisting(const std::string& path, const struct stat& status, bool inSharedTemp) {
    if (inSharedTemp && status.st_uid != ::geteuid()) {
        throw Poco::FileAccessDeniedException("Folder belongs to another user", path);
    }
    struct stat target {};
    // The owner checked above is that of the name itself, even a link; stat follows it, so a link
    // to a folder passes.
    if (::stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
        throw Poco::FileException("Not a folder", path);
    }
}

}  // namespace

void OwnerOnlyFolder::create(const std::string& path) {
    Poco::Path absolute(path);
    absolute.makeDirectory();
    absolute.makeAbsolute();
    const std::string temp = Poco::Path(Poco::Path::temp()).makeDirectory().toString();

    std::string prefix = absolute.toString(Poco::Path::PATH_UNIX).substr(0, 1);
    for (int i = 0; i < absolute.depth(); ++i) {
        prefix += absolute[i];
        // Both sides end in a slash: with temp "/tmp/", "/tmp/a/" is below it, "/tmp/" itself is
        // not.
        const bool inSharedTemp = isBelow(prefix + "/", temp);
        struct stat status {};
        if (::lstat(prefix.c_str(), &status) == 0) {
            checkExisting(prefix, status, inSharedTemp);
        } else if (errno == ENOENT) {
            if (::mkdir(prefix.c_str(), inSharedTemp ? 0700 : 0777) != 0) {
                // EEXIST means the name appeared after the lstat, so it is looked at again and
                // checked like an existing part.
                if (errno != EEXIST || ::lstat(prefix.c_str(), &status) != 0) {
                    throw Poco::FileException("Couldn't create folder: " + std::string(std::strerror(errno)), prefix);
                }
                checkExisting(prefix, status, inSharedTemp);
            }
        } else {
            throw Poco::FileException("Couldn't inspect folder: " + std::string(std::strerror(errno)), prefix);
        }
        prefix += "/";
    }
}

}  // namespace vci
