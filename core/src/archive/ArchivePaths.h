#pragma once

#include <string>

namespace vci {

// Where an archive entry lands under a destination folder, refusing every entry
// that would land outside it, or anywhere but in a file of its own name.
class ArchivePaths {
public:
    // The entry's path under the destination, joined with the platform separator.
    // Throws std::runtime_error for an empty or absolute name, a ".." component, a
    // name the system would take for something else, or a path that passes through
    // a symbolic link already present under the destination.
    static std::string checkedTarget(const std::string& destination, const std::string& entryName);

    // The entry's path relative to the destination, joined with the platform
    // separator (empty for the destination itself). Throws std::runtime_error for
    // an empty or absolute name, a ".." component or a name the system would take
    // for something else; looks at no file.
    static std::string relativeTarget(const std::string& entryName);

    // What the system compares when it looks a relative target up: two targets
    // of one key and different spelling are one file there.
    static std::string fileKey(const std::string& relative);

private:
    // Whether the system would store a file of this name under another one, or
    // take the name for a device or a stream of another file.
    static bool isUnstorableName(const std::string& component);
};

}  // namespace vci
