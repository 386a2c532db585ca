/*
 * Starts the service, learns its port and collects its log while a test talks to it. The first
 * line of standard output must be the port number; a thread then reads standard error until it
 * closes. That thread and the test share the log under one mutex, and a condition variable wakes
 * waiting tests. Stopping ends the child first and joins the thread afterwards.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

// The release service run as a child process for one test: started on a free
// port of 127.0.0.1, stopped with SIGINT when the object goes. Its request log is
// gathered from its standard error.
class ReleaseServiceProcess {
public:
    explicit ReleaseServiceProcess(const std::string& root, std::vector<std::string> extraArguments = {})
        : handle(launch(root, std::move(extraArguments))) {
        Poco::PipeInputStream output(outPipe);
        std::string line;
        std::getline(output, line);
        logReader = std::thread([this] { readLog(); });
        try {
            // An empty or non-numeric line makes stoul throw. Calling stop first joins the reader,
            // so the message holds the whole log.
            portNumber = static_cast<unsigned short>(std::stoul(line));
        } catch (const std::exception&) {
            stop();
            throw std::runtime_error("release service did not start: " + log());
        }
    }

    ~ReleaseServiceProcess() { stop(); }
    ReleaseServiceProcess(const ReleaseServiceProcess&) = delete;
    ReleaseServiceProcess& operator=(const ReleaseServiceProcess&) = delete;

    unsigned short port() const { return portNumber; }
    std::string baseUrl(const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(portNumber) + "/";
    }

    std::string log() const {
        std::lock_guard<std::mutex> lock(mutex);
        return logText;
    }

    // Waits until the log holds the text; false if the service ends first.
    bool waitForLog(const std::string& text) {
        std::unique_lock<std::mutex> lock(mutex);
        // A closed log also ends the wait, so the text is searched again to tell the two outcomes
        // apart. The limit is 60 seconds.
        return changed.wait_for(lock, std::chrono::seconds(60),
                                [&] { return logText.find(text) != std::string::npos || logClosed; }) &&
               logText.find(text) != std::string::npos;
    }

    // May be called repeatedly: later calls, the destructor's included, return the stored exit
    // code. The mutex must not be held here, as the reader needs it to finish.
    int stop() {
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

private:
    Poco::ProcessHandle launch(const std::string& root, std::vector<std::string> arguments) {
        // Port 0 lets the system choose a free port.
        arguments.insert(arguments.begin(), {"--root", root, "--port", "0"});
        return Poco::Process::launch(VCI_RELEASE_SERVICE, arguments, nullptr, &outPipe, &errPipe);
    }

    void readLog() {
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

    // Both pipes must stay declared before handle, whose initialiser calls launch and uses them.
    Poco::Pipe outPipe;
    Poco::Pipe errPipe;
    Poco::ProcessHandle handle;
    std::thread logReader;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::string logText;
    bool logClosed = false;
    bool stopped = false;
    int exitCode = -1;
    unsigned short portNumber = 0;
};
