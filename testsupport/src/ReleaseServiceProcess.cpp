#include "vci/testsupport/ReleaseServiceProcess.h"

#include <chrono>
#include <stdexcept>

#include <Poco/PipeStream.h>

namespace vci::testsupport {

ReleaseServiceProcess::ReleaseServiceProcess(const std::string& root, std::vector<std::string> extraArguments)
    : handle(launch(root, std::move(extraArguments))) {
    Poco::PipeInputStream output(outPipe);
    std::string line;
    std::getline(output, line);
    logReader = std::thread([this] { readLog(); });
    try {
        portNumber = static_cast<unsigned short>(std::stoul(line));
    } catch (const std::exception&) {
        stop();
        throw std::runtime_error("release service did not start: " + log());
    }
}

ReleaseServiceProcess::~ReleaseServiceProcess() { stop(); }

std::string ReleaseServiceProcess::program() { return VCI_RELEASE_SERVICE; }

std::string ReleaseServiceProcess::baseUrl(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(portNumber) + "/";
}

std::string ReleaseServiceProcess::log() const {
    std::lock_guard<std::mutex> lock(mutex);
    return logText;
}

// Gives up after 60 seconds, or at once when the log closes, since nothing more will come. The
// second search tells a found text from a closed log.
bool ReleaseServiceProcess::waitForLog(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60),
                            [&] { return logText.find(text) != std::string::npos || logClosed; }) &&
           logText.find(text) != std::string::npos;
}

int ReleaseServiceProcess::stop() {
    if (!stopped) {
        stopped = true;
        Poco::Process::requestTermination(handle.id());
        exitCode = handle.wait();
        if (logReader.joinable()) {
            logReader.join();
        }
    }
    return exitCode;
}

Poco::ProcessHandle ReleaseServiceProcess::launch(const std::string& root, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--root", root, "--port", "0"});
    return Poco::Process::launch(program(), arguments, nullptr, &outPipe, &errPipe);
}

void ReleaseServiceProcess::readLog() {
    Poco::PipeInputStream errors(errPipe);
    std::string line;
    while (std::getline(errors, line)) {
        std::lock_guard<std::mutex> lock(mutex);
        logText += line + "\n";
        changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex);
    logClosed = true;
    changed.notify_all();
}

}  // namespace vci::testsupport
