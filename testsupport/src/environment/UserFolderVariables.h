#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vci::testsupport::userfolders {

struct Layout {
    std::vector<std::pair<std::string, std::string>> variables;
    std::string dataHome;
    std::string temporary;
};

// The variables that put the user's folders below base, and where they then are.
Layout below(const std::string& base);

}  // namespace vci::testsupport::userfolders
