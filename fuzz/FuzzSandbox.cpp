/*
 * Gives the fuzz targets one scratch tree per process and a way to inspect it. Paths passed in are
 * resolved below a root that stays the same for every input, so a target resets what it uses with
 * freshFolder before writing. listTree then reports what is there, and a failed check or write
 * ends in fail.
 */
#include "FuzzSandbox.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

namespace vci::fuzz {

namespace {

struct Folder {
    Folder() : path(Poco::TemporaryFile::tempName()) { Poco::File(path).createDirectories(); }
    // Runs at normal exit only: the abort in fail skips it and leaves the tree behind.
    ~Folder() {
        try {
            Poco::File(path).remove(true);
        } catch (...) {
            // Left in the temporary directory; fuzz/run.sh removes its own anyway.
        }
    }
    std::string path;
};

void collect(const std::string& folder, const std::string& prefix, std::vector<TreeEntry>& out) {
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it) {
        const std::string relative = prefix + it.name();
        Poco::File entry(it.path());
        // Tested before isDirectory, which follows links: a link to a parent folder would
        // otherwise recurse without end.
        if (entry.isLink()) {
            out.push_back({relative, true});
        } else if (entry.isDirectory()) {
            out.push_back({relative + "/", false});
            collect(it.path().toString(), relative + "/", out);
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
    // Without makeDirectory the root's last part counts as a file name and is replaced: /tmp/x
    // with in/a would give /tmp/in/a.
    const Poco::Path path(Poco::Path(root()).makeDirectory(), Poco::Path(relative));
    Poco::File(Poco::Path(path).makeParent()).createDirectories();
    const std::string file = path.toString();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so the check below also catches late write errors.
    out.close();
    if (!out) fail("could not write " + file);
    return file;
}

std::string FuzzSandbox::freshFolder(const std::string& relative) {
    const std::string path = Poco::Path(Poco::Path(root()).makeDirectory(), Poco::Path(relative)).toString();
    Poco::File folder(path);
    if (folder.exists()) folder.remove(true);
    folder.createDirectories();
    return path;
}

std::vector<TreeEntry> listTree(const std::string& folder) {
    std::vector<TreeEntry> out;
    collect(folder, std::string(), out);
    // Byte order puts a folder before its contents, "in/" before "in/a/", so callers can compare
    // with a fixed list.
    std::sort(out.begin(), out.end(), [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
    return out;
}

void fail(const std::string& what) {
    std::cerr << "fuzz target check failed: " << what << std::endl;
    std::abort();
}

}  // namespace vci::fuzz
