#pragma once

#include <string>

#include "vci/CoreExport.h"

namespace vci {

// What a run keeps in the shared temporary directory. Every folder it makes
// there has a fresh random name behind TEMPORARY_FOLDER_PREFIX, is readable by
// its owner only and is held by the run while it lives; folders of earlier runs
// that no living run holds are stale and the next run removes them.
class VCICORE_EXPORT TemporarySpace {
public:
    // The run's own folder, made on first use. Throws std::runtime_error when
    // the temporary directory takes no folder.
    static std::string runFolder();
    // A path inside the run's folder that names nothing yet; each call a new one.
    static std::string freshPath(const std::string& namePrefix);
    // Whether the path lies inside the run's own folder (so goes with the run).
    static bool isInRunFolder(const std::string& path);
    // A path directly in the temporary directory, named the prefix and random
    // characters nobody can guess, that names nothing yet and is not the run's:
    // what is made there outlives the run and no sweep takes it (the prefix must
    // not begin like TEMPORARY_FOLDER_PREFIX). For what a run leaves to the user;
    // whoever makes the folder makes it owner-only.
    static std::string lastingPath(const std::string& namePrefix);
    // Makes a folder such a path names and returns its path: readable by its
    // owner only, and made by this call, never one that was there already (a
    // name someone planted first is passed over for another). Throws
    // std::runtime_error carrying the system's reason when none can be made.
    static std::string createLastingFolder(const std::string& namePrefix);
    // Makes the folder at `path` with its missing parents. Parts inside the
    // shared temporary directory are made readable by their owner only, and an
    // existing one that is not the user's own is refused
    // (Poco::FileAccessDeniedException): another user could have planted it.
    static void createOwnerOnlyFolder(const std::string& path);
    // A program unpacked into another run's temporary folder (an installer that
    // was handed over to) holds that folder while it runs and removes it at the
    // end, when nobody else holds it. Other places are left alone.
    static void holdFolderOfProgram(const std::string& programRoot);
    // Removes this user's stale folders; each removal is logged.
    static void sweepStale();
    // The end of the run: removes the folders the run holds, except its own when
    // `keepRunFolder` is set and something is in it (a program started from it
    // may still need it; the next run's sweep removes it once nobody holds it).
    static void release(bool keepRunFolder);
};

}  // namespace vci
