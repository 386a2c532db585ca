/*
 * Has a child process hold a file until it is told to let go. The two sides talk through marker
 * files: the child writes its answer into one, and the appearance of the other asks it to stop.
 * The constructor returns after the child reports "held"; release() asks for the end, kill()
 * forces it, and both wait for it and clear up.
 */
#include "vci/testsupport/HeldFile.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>

#include <Poco/Process.h>
#include <Poco/TemporaryFile.h>

#include "vci/testsupport/Files.h"
#include "vci/testsupport/Processes.h"
#include "vci/testsupport/Waiting.h"

namespace vci::testsupport {

struct HeldFile::Holder {
    std::filesystem::path ready;
    std::filesystem::path letGo;
    Poco::ProcessHandle process;
    bool running = true;
};

namespace {

std::filesystem::path markerPath() { return std::filesystem::u8path(Poco::TemporaryFile::tempName()); }

}  // namespace

HeldFile::HeldFile(const std::filesystem::path& path, int seconds) : HeldFile(path, seconds, Launch{}) {}

HeldFile::HeldFile(const std::filesystem::path& path, int seconds, const Launch& launch) {
    const std::filesystem::path ready = markerPath();
    const std::filesystem::path letGo = markerPath();
    const auto named = [&](const std::filesystem::path& file) {
        return launch.pathFor ? launch.pathFor(file.u8string()) : file.u8string();
    };
    std::vector<std::string> arguments = launch.words;
    std::string program = launch.program.empty() ? std::string(VCI_FILE_HOLDER) : launch.program;
    // With launch words the first becomes the program and the holder moves into the arguments:
    // words "a", "b" and program "p" launch "a" with "b", "p".
    if (!arguments.empty()) {
        arguments.push_back(program);
        program = arguments.front();
        arguments.erase(arguments.begin());
    }
    // The holder reads these by position, so their order is fixed.
    for (const auto& argument : {named(path), named(ready), named(letGo), std::to_string(seconds)}) {
        arguments.push_back(argument);
    }
    Poco::ProcessHandle process = Poco::Process::launch(program, arguments);
    // Set before waiting, because release() below needs it when the holder reports a failure.
    holder.reset(new Holder{ready, letGo, process});
    std::string answer;
    waitUntil(
        [&] {
            std::ifstream in(ready);
            // The file may exist before its text does, so an empty line counts as no answer yet.
            return static_cast<bool>(std::getline(in, answer)) && !answer.empty();
        },
        std::chrono::seconds(60));
    if (answer != "held") {
        // A constructor that throws gets no destructor call, so the child has to be ended here.
        release();
        throw std::runtime_error("The file holder could not hold " + path.u8string() + ": " + answer);
    }
}

HeldFile::~HeldFile() {
    // An exception leaving a destructor would end the program.
    try {
        release();
    } catch (...) {
    }
}

void HeldFile::release() {
    if (!holder->running) return;
    std::ofstream(holder->letGo) << "let go";
    waitUntilLetGo();
}

void HeldFile::kill() {
    // By its id: killing through the handle lets go of the handle, and with it
    // the means to wait for the end.
    if (holder->running) Poco::Process::kill(holder->process.id());
    waitUntilLetGo();
}

// The markers are removed after the process has ended, as it may use them until then. Clearing the
// flag makes further calls do nothing.
void HeldFile::waitUntilLetGo() {
    if (!holder->running) return;
    holder->process.wait();
    holder->running = false;
    std::error_code ignored;
    std::filesystem::remove(holder->ready, ignored);
    std::filesystem::remove(holder->letGo, ignored);
}

}  // namespace vci::testsupport
