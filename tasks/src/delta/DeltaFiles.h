#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vci/TaskExport.h"

namespace vci {
namespace deltafiles {

// A regular file below a folder, opened for reading without following a link
// anywhere below that folder: a link in an installed version could otherwise
// bring any file of the machine into the new version.
class EarlierFile {
public:
    // relative: "/"-separated names. Throws std::runtime_error when a name on the
    // way is a link, the file is no regular file or it cannot be opened.
    EarlierFile(const std::string& folder, const std::string& relative);
    ~EarlierFile();
    EarlierFile(const EarlierFile&) = delete;
    EarlierFile& operator=(const EarlierFile&) = delete;

    // Up to size bytes; 0 at the end. Throws std::runtime_error on a failure.
    std::size_t read(char* data, std::size_t size);
    // Gives this very file a second name, target, where the system allows it;
    // false, with no new name made, when it does not or when the name no
    // longer leads to the file opened. Unchanged files then take no space and
    // no writing in the new version: the folders of two versions share them,
    // so a version's files must never be rewritten in place.
    bool linkTo(const std::string& target);
    // The permission bits (mode & 0777) where the system keeps them.
    unsigned mode() const { return permissions; }

private:
    std::intptr_t handle;
    // The folder holding the file, and the file's name in it, where linkTo needs them.
    std::intptr_t folderHandle;
    std::string name;
    unsigned permissions = 0;
    std::string path;
};

// A new file of the staging folder; creating it fails when anything is already
// there under its name.
class NewFile {
public:
    explicit NewFile(const std::string& path);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void write(const char* data, std::size_t size);
    // Gives the file its permission bits (where the system keeps them) and closes it.
    void finish(unsigned mode);

private:
    std::intptr_t handle;
    std::string path;
};

// Whether files carry Unix permission bits here, and the bits of a file (not
// following a link) when they do.
VCITASK_EXPORT bool keepsModes();
unsigned modeOf(const std::string& path);

}  // namespace deltafiles
}  // namespace vci
