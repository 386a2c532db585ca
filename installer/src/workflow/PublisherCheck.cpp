/*
 * Stops a hand-over with an exception when the platform's signature check returns a problem text,
 * and logs either outcome.
 */
#include "PublisherCheck.h"

#include <stdexcept>

#include "vci/VciLog.h"
#include "vci/constants/LogTexts.h"

namespace vci::publishercheck {

void requirePublisher(const std::string& program, const std::string& publisher) {
    // Without a required publisher nothing is checked, and no passed line is logged.
    if (publisher.empty()) return;
    const std::string problem = signatureProblem(program, publisher);
    if (!problem.empty()) {
        const std::string message = PUBLISHER_CHECK_FAILED_LINE + program + ": " + problem;
        VciLog::writeToLog(message);
        throw std::runtime_error(message);
    }
    VciLog::writeToLog(PUBLISHER_CHECK_PASSED_LINE + program);
}

}  // namespace vci::publishercheck
