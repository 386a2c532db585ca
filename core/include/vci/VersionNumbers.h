#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vci/CoreExport.h"

namespace vci {

// The four dot-separated numbers of a version text, read the one lenient way
// every version text is read, as scanf reads "%d.%d.%d.%d": blanks and a sign
// before a number are taken, reading stops at the first character that does
// not fit, numbers not read are 0. No text is refused: the texts come from
// properties, folder names and the service's reply, and an odd one must still
// order somewhere rather than stop a run. The text carries no leading "v".
class VCICORE_EXPORT VersionNumbers {
public:
    static constexpr std::size_t COUNT = 4;

    explicit VersionNumbers(const std::string& text);

    // Each number in 32 bits, wrapped as scanf's %d and %u store it. Which one
    // a caller takes is part of its contract: installed versions and installer
    // archives order as unsigned numbers, the hooks' version record and the
    // installer version check hold signed ones.
    std::array<std::int32_t, COUNT> asSigned() const;
    std::array<std::uint32_t, COUNT> asUnsigned() const;

private:
    // As read, saturated at the 64-bit bounds.
    std::array<std::int64_t, COUNT> numbers{};
};

}  // namespace vci
