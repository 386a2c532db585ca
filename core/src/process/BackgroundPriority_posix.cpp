#include "vci/BackgroundPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace vci {

namespace {

// From the kernel's I/O priority interface, which the C library does not wrap.
constexpr int IOPRIO_WHO_PROCESS = 1;
constexpr int IOPRIO_CLASS_IDLE = 3;
constexpr int IOPRIO_CLASS_SHIFT = 13;
constexpr int IDLE_IO_PRIORITY = IOPRIO_CLASS_IDLE << IOPRIO_CLASS_SHIFT;

// Half way down: the user's programs come first, and a user cannot raise it back.
constexpr int BACKGROUND_NICENESS = 10;

[[noreturn]] void fail(const char* what, int error) {
    throw std::runtime_error(std::string(what) + ": " + std::system_category().message(error));
}

// Linux keeps both priorities per thread ("process" in these calls means one
// thread, 0 the calling one), and a new thread takes its creator's. So every
// thread the process has now gets them, and those it starts later inherit them.
void lowerThread(pid_t thread) {
    if (::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, thread, IDLE_IO_PRIORITY) != 0) {
        fail("ioprio_set", errno);
    }
    errno = 0;
    const int niceness = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (niceness == -1 && errno != 0) fail("getpriority", errno);
    // A process started lower than this stays where it is.
    if (niceness < BACKGROUND_NICENESS &&
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), BACKGROUND_NICENESS) != 0) {
        fail("setpriority", errno);
    }
}

}  // namespace

std::string BackgroundPriority::lowerProcessPriority() {
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/self/task", error);
    if (error) {
        lowerThread(0);
    } else {
        for (const auto& task : tasks) {
            // A thread that ended since the listing is no longer there to lower.
            try {
                lowerThread(static_cast<pid_t>(std::stol(task.path().filename().string())));
            } catch (const std::runtime_error&) {
                if (std::filesystem::exists(task.path())) throw;
            }
        }
    }
    return "idle I/O class, niceness " + std::to_string(::getpriority(PRIO_PROCESS, 0));
}

}  // namespace vci
