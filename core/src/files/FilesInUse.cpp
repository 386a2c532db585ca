#include "vci/FilesInUse.h"

#include <chrono>
#include <thread>

namespace vci {

namespace {

// About five seconds in all: long enough for a scanner to finish with a file,
// short enough that a run which cannot finish says so soon.
const int WAITS_MS[] = {50, 100, 200, 400, 750, 1000, 1000, 1500};

}  // namespace

void FilesInUse::retry(const std::function<void()>& step) {
    for (const int wait : WAITS_MS) {
        try {
            step();
            return;
        } catch (const std::exception& failure) {
            if (!isInUse(failure)) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    step();
}

}  // namespace vci
