#pragma once

#include <string>

namespace vci {

// Where an archive entry lands under a destination folder, refusing every entry
// that would land outside it.
class ArchivePaths {
public:
    // The entry's path under the destination, joined with the platform separator.
    // Throws std::runtime_error for an empty or absolute name, a ".." component, or a path
    // that passes through a symbolic link already present under the destination.
    static std::string checkedTarget(const std::string& destination, const std::string& entryName);

    // The entry's path relative to the destination, joined with the platform
    // separator (empty for the destination itself). Throws std::runtime_error for
    // an empty or absolute name or a ".." component; looks at no file.
    static std::string relativeTarget(const std::string& entryName);
};

}  // namespace vci
