/*
 * Repeats the caller's look, with a pause before each, until one succeeds or LOOKS tries are used
 * up; the text then goes to the log instead.
 */
#include "vci/installer/WindowMessenger.h"

#include <thread>

#include "vci/VciLog.h"
#include "vci/constants/LogTexts.h"

namespace vci {

constexpr std::chrono::milliseconds WindowMessenger::LOOK_INTERVAL;

bool WindowMessenger::send(const Look& look, const std::string& text, const Sleep& sleep) {
    for (int attempt = 0; attempt < LOOKS; ++attempt) {
        // Pausing first means that even an immediate success costs one LOOK_INTERVAL.
        sleep(LOOK_INTERVAL);
        if (look()) {
            return true;
        }
    }
    VciLog::writeToLog(MESSAGE_NOT_SHOWN_LINE + text);
    return false;
}

bool WindowMessenger::send(const Look& look, const std::string& text) {
    return send(look, text, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
}

}  // namespace vci
