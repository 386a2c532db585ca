#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "OutputFile.h"

namespace vci {

// Copies the bytes of one archive entry into its file, never more than the size
// the archive recorded for it: an entry that inflates further is stopped as soon
// as it passes that size, before it can fill the disk.
class EntryCopy {
public:
    static constexpr const char* REFUSED_ENTRY = "Refused archive entry ";
    static constexpr const char* INFLATES_PAST = ": it inflates past its recorded size of ";

    // Copies until the entry's stream ends and closes the file; returns the bytes
    // written. On any failure the file is removed and the failure thrown
    // (std::runtime_error, OutputFile::Error).
    static std::uint64_t copy(std::istream& entry, const std::string& entryName, std::uint64_t recordedSize,
                              OutputFile& out);
};

}  // namespace vci
