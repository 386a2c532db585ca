#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "files/OutputFile.h"

namespace vci {

// The destination of an archive, opened once: entries' folders are made and
// checked relative to it, each folder once, refusing any that is a symbolic link
// (or, on Windows, another kind of reparse point). Safe to use from several threads.
class TargetFolder {
public:
    // `destination` must exist; throws std::runtime_error when it cannot be opened.
    explicit TargetFolder(const std::string& destination);
    ~TargetFolder();
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

    // Makes every missing folder of `relative` (ArchivePaths::relativeTarget's
    // form). Throws std::runtime_error naming `entryName` when one of them is a
    // link, or the file system's own error when one cannot be made.
    void makeFolders(const std::string& relative, const std::string& entryName);

    // Creates the file `relative` (its folders made already), or empties an
    // existing one; a link in its place is refused like a linked folder, any
    // other failure throws OutputFile::Error.
    std::unique_ptr<OutputFile> createFile(const std::string& relative, const std::string& entryName);

    std::string pathOf(const std::string& relative) const;

private:
    void makeFolder(const std::string& relative, const std::string& entryName);

    std::string destination;
    std::intptr_t handle;
    std::mutex lock;
    std::unordered_set<std::string> checked;
};

}  // namespace vci
