/*
 * Gives fuzz targets one temporary folder per process, with helpers that write a file in it, empty
 * a folder in it, and list a tree. The first call to root() creates the folder; writeFile and
 * freshFolder resolve their relative names against it. listTree works on whatever folder it is
 * given and walks it through descriptors, then sorts the result. Failed checks in the writing and
 * listing code end in fail(), which aborts the process instead of throwing.
 */
#include "FuzzSandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include "vci/FolderRemoval.h"

namespace vci::fuzz {

namespace {

struct Folder {
    Folder() : path(Poco::TemporaryFile::tempName()) {
        // The listing holds a descriptor for each level of a tree, and archives
        // make trees of a couple of thousand levels within the path limit.
        rlimit files{};
        // Raises the soft limit to the hard one; if that is refused, the run goes on with the old
        // limit.
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        Poco::File(path).createDirectories();
    }
    // Nothing may be thrown out of a destructor, so a failed removal is swallowed.
    ~Folder() {
        try {
            vci::FolderRemoval::removeIfPresent(path);
        } catch (...) {
            // Left in the temporary directory; fuzz/run.sh removes its own anyway.
        }
    }
    std::string path;
};

// Through descriptors, level by level: a tree an archive makes can be deeper
// than any path the system takes.
void collect(int folder, const std::string& prefix, std::vector<TreeEntry>& out) {
    // closedir closes the descriptor its stream was made from, so the stream gets a duplicate;
    // fstatat and openat below still need the original.
    const int listing = ::dup(folder);
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (entries == nullptr) fail("could not list " + prefix + ": " + std::strerror(errno));
    // Names are gathered and the stream closed before descending, so each level keeps one
    // descriptor open, not two.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(entries);
    for (const std::string& name : names) {
        const std::string relative = prefix + name;
        struct stat status {};
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) fail("could not look at " + relative);
        if (S_ISLNK(status.st_mode)) {
            out.push_back({relative, true});
        } else if (S_ISDIR(status.st_mode)) {
            out.push_back({relative + "/", false});
            const int child = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) fail("could not open " + relative + ": " + std::strerror(errno));
            collect(child, relative + "/", out);
            ::close(child);
        } else {
            out.push_back({relative, false});
        }
    }
}

}  // namespace

const std::string& FuzzSandbox::root() {
    static const Folder folder;
    return folder.path;
}

std::string FuzzSandbox::writeFile(const std::string& relative, const std::uint8_t* data, std::size_t size) {
    // Without makeDirectory the root's last part would count as a file name and be replaced:
    // "/tmp/x" with "in/f" would give "/tmp/in/f".
    const Poco::Path path(Poco::Path(root()).makeDirectory(), Poco::Path(relative));
    Poco::File(Poco::Path(path).makeParent()).createDirectories();
    const std::string file = path.toString();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    // Checked after close, so a failure while flushing is caught too.
    if (!out) fail("could not write " + file);
    return file;
}

std::string FuzzSandbox::freshFolder(const std::string& relative) {
    const std::string path = Poco::Path(Poco::Path(root()).makeDirectory(), Poco::Path(relative)).toString();
    // createDirectories accepts an existing folder with its contents, so the old one has to go
    // first.
    vci::FolderRemoval::removeIfPresent(path);
    Poco::File(path).createDirectories();
    return path;
}

std::vector<TreeEntry> listTree(const std::string& folder) {
    std::vector<TreeEntry> out;
    const int top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) fail("could not open " + folder);
    collect(top, std::string(), out);
    ::close(top);
    // readdir promises no order; callers compare the list with a fixed one.
    std::sort(out.begin(), out.end(), [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
    return out;
}

void fail(const std::string& what) {
    std::cerr << "fuzz target check failed: " << what << std::endl;
    std::abort();
}

}  // namespace vci::fuzz
