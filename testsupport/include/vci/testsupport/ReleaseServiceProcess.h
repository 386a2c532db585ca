#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vci::testsupport {

// The release service run as a child process for one test: started on a free
// port of 127.0.0.1, stopped with SIGINT when the object goes. Its request log is
// gathered from its standard error.
// A Windows test program under Wine can start the native service but gets no
// handle to stop or wait for it, so there the same service runs inside the test
// program, on threads of its own, with the same arguments and the same log.
class ReleaseServiceProcess {
public:
    explicit ReleaseServiceProcess(const std::string& root, std::vector<std::string> extraArguments = {});
    ~ReleaseServiceProcess();
    ReleaseServiceProcess(const ReleaseServiceProcess&) = delete;
    ReleaseServiceProcess& operator=(const ReleaseServiceProcess&) = delete;

    // The service program this build made.
    static std::string program();

    unsigned short port() const { return portNumber; }
    std::string baseUrl(const std::string& scheme = "http") const;

    std::string log() const;
    // Waits until the log holds the text; false if the service ends first.
    bool waitForLog(const std::string& text);
    int stop();

private:
    void appendLog(const std::string& text);
    void closeLog();

    // What the running service needs of its platform's half.
    struct Running;
    std::unique_ptr<Running> running;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::string logText;
    bool logClosed = false;
    bool stopped = false;
    int exitCode = -1;
    unsigned short portNumber = 0;
};

}  // namespace vci::testsupport
