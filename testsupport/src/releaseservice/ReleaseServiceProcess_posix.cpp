/*
 * Runs the release service as a child process and follows it through two pipes. The first line on
 * its standard output gives the port, while a thread copies its standard error into the log.
 * Stopping asks the process to end, waits for it and then joins that thread, so the log is
 * complete afterwards.
 */
#include "vci/testsupport/ReleaseServiceProcess.h"

#include <stdexcept>
#include <thread>

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

namespace vci::testsupport {

struct ReleaseServiceProcess::Running {
    Running(const std::string& root, std::vector<std::string> arguments)
        : handle(launch(root, std::move(arguments), outPipe, errPipe)) {}

    static Poco::ProcessHandle launch(const std::string& root, std::vector<std::string> arguments, Poco::Pipe& out,
                                      Poco::Pipe& err) {
        // With port 0 given, the port in use is known only from the line the program prints.
        arguments.insert(arguments.begin(), {"--root", root, "--port", "0"});
        return Poco::Process::launch(program(), arguments, nullptr, &out, &err);
    }

    // The pipes must stay declared before the handle: members are initialised in this order, and
    // launch uses both.
    Poco::Pipe outPipe;
    Poco::Pipe errPipe;
    Poco::ProcessHandle handle;
    std::thread logReader;
};

ReleaseServiceProcess::ReleaseServiceProcess(const std::string& root, std::vector<std::string> extraArguments)
    : running(std::make_unique<Running>(root, std::move(extraArguments))) {
    Poco::PipeInputStream output(running->outPipe);
    std::string line;
    std::getline(output, line);
    running->logReader = std::thread([this] {
        Poco::PipeInputStream errors(running->errPipe);
        std::string logLine;
        while (std::getline(errors, logLine)) appendLog(logLine + "\n");
        closeLog();
    });
    try {
        portNumber = static_cast<unsigned short>(std::stoul(line));
    } catch (const std::exception&) {
        // Joins the reader first, so that the message below holds the whole log.
        stop();
        throw std::runtime_error("release service did not start: " + log());
    }
}

ReleaseServiceProcess::~ReleaseServiceProcess() { stop(); }

int ReleaseServiceProcess::stop() {
    // Later calls, the destructor's among them, return the first exit code.
    if (!stopped) {
        stopped = true;
        Poco::Process::requestTermination(running->handle.id());
        exitCode = running->handle.wait();
        if (running->logReader.joinable()) running->logReader.join();
    }
    return exitCode;
}

}  // namespace vci::testsupport
