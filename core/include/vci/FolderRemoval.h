#pragma once

#include <string>

#include "vci/CoreExport.h"

namespace vci {

// Removes folders of the installer's own making (staging, set-aside, download
// and unpack folders) however deep and long the paths inside them grow: one
// that stayed because the system could not reach its content by full path
// would be in the way of every later run. Links inside are removed as links,
// never followed.
class VCICORE_EXPORT FolderRemoval {
public:
    // Removes the folder with everything in it, or a link in its place; does
    // nothing when neither is there. Throws Poco's file exceptions naming the
    // entry that could not be removed; what was removed before stays removed.
    static void removeIfPresent(const std::string& path);
};

}  // namespace vci
