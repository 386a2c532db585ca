#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vci/CoreExport.h"

namespace vci {

// A version text with its four numbers; ordered by the numbers, never by the text.
struct VCICORE_EXPORT QfVersion {
    explicit QfVersion(const std::string& text);
    QfVersion(const QfVersion& other) = default;
    QfVersion(QfVersion&& other) noexcept;
    QfVersion& operator=(const QfVersion& other) = default;
    QfVersion& operator=(QfVersion&& other) noexcept;
    ~QfVersion() = default;

    bool operator<(const QfVersion& other) const;
    bool operator<=(const QfVersion& other) const;
    std::string getVersion() const;

    std::string versionText;
    std::vector<std::uint32_t> numbers;
};

}  // namespace vci
