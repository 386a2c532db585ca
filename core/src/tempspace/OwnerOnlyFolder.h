#pragma once

#include <string>

namespace vci {

// Creates a folder with its missing parents. In the shared temporary directory a
// name can be planted by another user first, so folders made there are readable
// by their owner only, and an existing one that is not the user's own is refused
// (Poco::FileAccessDeniedException).
class OwnerOnlyFolder {
public:
    static void create(const std::string& path);
};

}  // namespace vci
