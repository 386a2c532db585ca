#include "vci/testsupport/StandIn.h"

#include <string>

#include "StandInLayout.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/Waiting.h"

namespace fs = std::filesystem;

namespace vci::testsupport {

void placeStandIn(const fs::path& program, int exitCode, std::chrono::milliseconds delay) {
    copyReplacing(VCI_STAND_IN_PROGRAM, program);
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
    writeFile(program.string() + standin::STEERING_SUFFIX,
              std::string(standin::DELAY_KEY) + "=" + std::to_string(delay.count()) + "\n" + standin::EXIT_CODE_KEY +
                  "=" + std::to_string(exitCode) + "\n");
}

std::string standInArguments(const fs::path& program, std::chrono::milliseconds deadline) {
    const fs::path received = program.string() + standin::RECEIVED_SUFFIX;
    waitUntil([&] { return fs::exists(received); }, deadline);
    return readFile(received);
}

}  // namespace vci::testsupport
