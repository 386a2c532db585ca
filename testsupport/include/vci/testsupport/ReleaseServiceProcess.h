#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Pipe.h>
#include <Poco/Process.h>

namespace vci::testsupport {

// The release service run as a child process for one test: started on a free
// port of 127.0.0.1, stopped with SIGINT when the object goes. Its request log is
// gathered from its standard error.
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
    Poco::ProcessHandle launch(const std::string& root, std::vector<std::string> arguments);
    void readLog();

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

}  // namespace vci::testsupport
