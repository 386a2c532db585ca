#include "vci/QfVersion.h"

#include <algorithm>

#include "vci/VersionNumbers.h"

namespace vci {

QfVersion::QfVersion(const std::string& text) : versionText(text) {
    const auto parts = VersionNumbers(versionText).asUnsigned();
    numbers.assign(parts.begin(), parts.end());
}

QfVersion::QfVersion(QfVersion&& other) noexcept
    : versionText(std::move(other.versionText)), numbers(std::move(other.numbers)) {
    other.versionText.clear();
    other.numbers.clear();
}

QfVersion& QfVersion::operator=(QfVersion&& other) noexcept {
    if (this != &other) {
        versionText = std::move(other.versionText);
        numbers = std::move(other.numbers);
        other.versionText.clear();
        other.numbers.clear();
    }
    return *this;
}

// A moved-from value has no numbers: it is never less than anything and always
// less than or equal to everything.
bool QfVersion::operator<(const QfVersion& other) const {
    const std::size_t count = std::min(numbers.size(), other.numbers.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (numbers[i] != other.numbers[i]) return numbers[i] < other.numbers[i];
    }
    return false;
}

bool QfVersion::operator<=(const QfVersion& other) const {
    const std::size_t count = std::min(numbers.size(), other.numbers.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (numbers[i] != other.numbers[i]) return numbers[i] < other.numbers[i];
    }
    return true;
}

std::string QfVersion::getVersion() const { return versionText; }

}  // namespace vci
