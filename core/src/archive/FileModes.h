#pragma once

#include <cstdint>

#include "files/OutputFile.h"

namespace vci {

// Gives unpacked files the permissions their archive recorded for them.
class FileModes {
public:
    // Applies the mode in an entry's external attributes (Unix mode in the high
    // 16 bits) to its file, still open, when the record carries one; throws
    // std::runtime_error when it cannot be set.
    static void apply(const OutputFile& file, std::uint32_t externalAttributes);
};

}  // namespace vci
