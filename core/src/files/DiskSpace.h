#pragma once

#include <cstdint>
#include <string>

namespace vci {

// Whether files of a given total size still fit on the file system that holds a
// folder.
//
// The room asked for is the files' bytes plus one block (4 KiB) per file: every
// file ends in a partly used block, and that allowance also covers the small
// metadata each new file takes. Nothing more is reserved.
class DiskSpace {
public:
    static constexpr std::uint64_t BLOCK_ALLOWANCE = 4096;

    // Throws std::runtime_error (logged first) naming `what`, the room needed and
    // the room free, when `bytes` in `files` files do not fit under `folder`. The
    // folder need not exist yet: its nearest existing parent is asked.
    static void require(const std::string& folder, std::uint64_t bytes, std::uint64_t files, const std::string& what);

    // Bytes an unprivileged writer may still use on the file system holding the
    // existing folder `existingFolder`; throws std::runtime_error when it cannot tell.
    // Each operating system answers this in a file of its own.
    static std::uint64_t available(const std::string& existingFolder);
};

}  // namespace vci
