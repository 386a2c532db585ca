#pragma once

#include <exception>
#include <functional>
#include <string>

#include "vci/CoreExport.h"

namespace vci {

// Another program (a virus scanner, an indexer, a window on the folder) often
// holds a file it has just seen for a moment, so that it can be neither removed
// nor renamed, nor can the folder holding it. A rename or removal that meets
// such a file is tried again for a few seconds before its failure counts.
class VCICORE_EXPORT FilesInUse {
public:
    // Runs the step, again while it fails because a file is in use, for a few
    // seconds at most; then its last failure passes on. Other failures pass on
    // at once.
    static void retry(const std::function<void()>& step);
    // Whether the failure is the system's answer for a file or folder in use by
    // another program (or, where the system says so, access denied).
    static bool isInUse(const std::exception& failure);
    // A file below the folder (or the folder itself) that another program holds
    // without letting it be removed; empty when none is found or where the
    // system lets a held file be removed anyway.
    static std::string heldFileIn(const std::string& folder);
};

}  // namespace vci
