#include "vci/testsupport/OtherUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

}  // namespace vci::testsupport
