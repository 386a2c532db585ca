#pragma once

#include <functional>
#include <string>

namespace vci::testsupport {

// Another local user of the machine, for what a neighbour could plant in a
// shared folder.
class OtherUser {
public:
    // Whether the test may act as that user (it runs as root and the user exists).
    static bool available();
    // Runs `action` in a child process that has become the other user; true when
    // it ran to its end without throwing.
    static bool run(const std::function<void()>& action);
    // A folder below `parent` that every user may write to, with the sticky bit,
    // as the system's temporary directory is; `parent` becomes passable for all.
    static std::string makeSharedFolder(const std::string& parent, const std::string& name);
    // Hands `folder` and everything below it to the other user (links as links),
    // and lets every user pass through the folders above it up to `from`.
    static void giveTree(const std::string& from, const std::string& folder);
};

}  // namespace vci::testsupport
