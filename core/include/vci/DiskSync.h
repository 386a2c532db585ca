#pragma once

#include <future>
#include <string>

#include "vci/CoreExport.h"

namespace vci {

// Writes that later runs read are complete or absent: what is written reaches the
// disk before the rename that makes it visible under its real name, and the rename
// itself reaches the disk before anything that relies on it. Failures throw
// std::runtime_error naming the path and the system's cause.
class VCICORE_EXPORT DiskSync {
public:
    static void syncFile(const std::string& path);
    static void syncFolder(const std::string& path);
    // Everything below the folder and the folder itself; links are not followed.
    // Where the system can flush a whole file system in one call, that call does
    // it: one flush costs far less than one for each of thousands of files.
    static void syncTree(const std::string& folder);
    // Starts a syncTree of the folder on a thread of its own where that is one
    // call, so that the disk writes what is there while the caller goes on
    // writing more; elsewhere starts nothing. The result is ready once that
    // sync is over, and carries no failure: the syncTree that must still follow
    // reports any.
    static std::future<void> startTreeSync(const std::string& folder);
    // Writes the content under a temporary name in the same folder, syncs it,
    // renames it over the path and syncs the folder.
    static void replaceFile(const std::string& path, const std::string& content);
    // Renames a file or folder (replacing a file, or an empty folder) and syncs
    // the folder that holds the new name.
    static void rename(const std::string& from, const std::string& to);

private:
    static std::string parentOf(const std::string& path);
    // Every file, then every folder, bottom-up; links are neither followed nor synced.
    static void syncEachInTree(const std::string& folder);
    // The system's rename over an existing file (or empty folder); on systems
    // where the rename can be asked to reach the disk before it returns, it is.
    static void moveOver(const std::string& from, const std::string& to);
};

}  // namespace vci
