#include "vci/testsupport/OtherUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace vci::testsupport {

namespace {

constexpr const char* OTHER_USER = "nobody";

bool lookUp(uid_t& uid, gid_t& gid) {
    const passwd* entry = ::getpwnam(OTHER_USER);
    if (entry == nullptr) return false;
    uid = entry->pw_uid;
    gid = entry->pw_gid;
    return true;
}

}  // namespace

bool OtherUser::available() {
    uid_t uid = 0;
    gid_t gid = 0;
    return ::geteuid() == 0 && lookUp(uid, gid);
}

bool OtherUser::run(const std::function<void()>& action) {
    uid_t uid = 0;
    gid_t gid = 0;
    if (!lookUp(uid, gid)) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
            ::_exit(2);
        }
        try {
            action();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string OtherUser::makeSharedFolder(const std::string& parent, const std::string& name) {
    const std::string shared = parent + "/" + name;
    if (::chmod(parent.c_str(), 0755) != 0 || ::mkdir(shared.c_str(), 0700) != 0 ||
        ::chmod(shared.c_str(), 01777) != 0) {
        throw std::runtime_error("Couldn't make the shared folder " + shared + ": " + std::strerror(errno));
    }
    return shared;
}

void OtherUser::giveTree(const std::string& from, const std::string& folder) {
    uid_t uid = 0;
    gid_t gid = 0;
    if (!lookUp(uid, gid)) throw std::runtime_error("No other user to give " + folder + " to");
    const auto give = [&](const std::filesystem::path& path) {
        if (::lchown(path.c_str(), uid, gid) != 0) {
            throw std::runtime_error("Couldn't give " + path.string() + " away: " + std::strerror(errno));
        }
    };
    give(folder);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) give(entry.path());
    for (std::filesystem::path above = std::filesystem::path(folder).parent_path();; above = above.parent_path()) {
        std::filesystem::permissions(above, std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                     std::filesystem::perm_options::add);
        if (above == from || above == above.parent_path()) break;
    }
}

}  // namespace vci::testsupport
