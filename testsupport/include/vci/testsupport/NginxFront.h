#pragma once

#include <memory>
#include <string>

#include "vci/testsupport/TemporaryFolder.h"

namespace vci::testsupport {

// The system's nginx, run unprivileged for one test with the configuration of
// releaseservice/nginx: the files of a release folder served statically, the
// release-data request passed to a release service already running behind it
// (started with --behind-proxy). Its pid file, logs and temporary files lie in
// a folder of its own. nginx cannot listen on port 0, so it is started on a
// port found free and started again on another when that was taken meanwhile.
// It is stopped, its workers with it, when the object goes.
class NginxFront {
public:
    static constexpr const char* PROGRAM = "/usr/sbin/nginx";

    NginxFront(const std::string& releaseFolder, unsigned short servicePort);
    ~NginxFront();
    NginxFront(const NginxFront&) = delete;
    NginxFront& operator=(const NginxFront&) = delete;

    static bool installed();

    unsigned short port() const { return portNumber; }
    // The master's process id, which is also its process group's: 0 once stopped.
    int pid() const { return masterPid; }
    std::string baseUrl() const;
    // One line per request answered, in the release service's log format
    // ("[time] address:port METHOD URI status bytes ...").
    std::string accessLog() const;
    std::string errorLog() const;
    // Ends nginx and its workers; true when it ended on being asked.
    bool stop();

private:
    // Whether nginx listens on the port; false when the port was taken.
    bool startOn(unsigned short port);

    TemporaryFolder folder;
    std::string releases;
    unsigned short servicePort;
    unsigned short portNumber = 0;
    int masterPid = 0;
};

}  // namespace vci::testsupport
