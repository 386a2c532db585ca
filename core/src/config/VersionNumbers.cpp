#include "vci/VersionNumbers.h"

#include <cctype>
#include <limits>

namespace vci {

namespace {

constexpr char SEPARATOR = '.';

// One number at `at`, moving `at` past it; false when none starts there.
bool readNumber(const std::string& text, std::size_t& at, std::int64_t& number) {
    std::size_t position = at;
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position]))) ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    if (position >= text.size() || !std::isdigit(static_cast<unsigned char>(text[position]))) return false;

    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (; position < text.size() && std::isdigit(static_cast<unsigned char>(text[position])); ++position) {
        const auto digit = static_cast<std::uint64_t>(text[position] - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    number = negative ? -value : value;
    at = position;
    return true;
}

}  // namespace

VersionNumbers::VersionNumbers(const std::string& text) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < COUNT; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != SEPARATOR) return;
            ++at;
        }
        if (!readNumber(text, at, numbers[i])) return;
    }
}

std::array<std::int32_t, VersionNumbers::COUNT> VersionNumbers::asSigned() const {
    std::array<std::int32_t, COUNT> result{};
    for (std::size_t i = 0; i < COUNT; ++i) result[i] = static_cast<std::int32_t>(numbers[i]);
    return result;
}

std::array<std::uint32_t, VersionNumbers::COUNT> VersionNumbers::asUnsigned() const {
    std::array<std::uint32_t, COUNT> result{};
    for (std::size_t i = 0; i < COUNT; ++i) result[i] = static_cast<std::uint32_t>(numbers[i]);
    return result;
}

}  // namespace vci
