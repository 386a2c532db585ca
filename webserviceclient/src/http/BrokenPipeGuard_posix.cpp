#include "http/BrokenPipeGuard.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vci {

namespace {

sigset_t brokenPipeOnly() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool brokenPipePending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

static_assert(sizeof(sigset_t) <= 128, "the saved mask must fit");

BrokenPipeGuard::BrokenPipeGuard() {
    wasPending = brokenPipePending();
    const sigset_t blocked = brokenPipeOnly();
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &blocked, &previous) != 0) return;
    std::memcpy(previousMask, &previous, sizeof previous);
    engaged = true;
}

// A broken pipe raised meanwhile is taken off this thread before the old mask
// comes back, so it is never delivered.
BrokenPipeGuard::~BrokenPipeGuard() {
    if (!engaged) return;
    if (!wasPending && brokenPipePending()) {
        const sigset_t blocked = brokenPipeOnly();
        const timespec none{0, 0};
        while (sigtimedwait(&blocked, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    sigset_t previous;
    std::memcpy(&previous, previousMask, sizeof previous);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace vci
