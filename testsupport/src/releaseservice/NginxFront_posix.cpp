/*
 * Runs a real nginx in front of a release service for the length of a test. The constructor picks
 * a random free port, has an external program write the configuration, forks nginx and waits until
 * it listens, moving to another port when the chosen one was taken meanwhile. The master's process
 * id ties the steps together: startOn sets it, and stop clears it before ending the whole process
 * group. Access and error logs are read from the prefix folder.
 */
#include "vci/testsupport/NginxFront.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>

#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include "vci/testsupport/Files.h"
#include "vci/testsupport/TextSearch.h"
#include "vci/testsupport/Waiting.h"

namespace vci::testsupport {

namespace {

constexpr const char* LOOPBACK = "127.0.0.1";
constexpr int START_ATTEMPTS = 8;
// Below Linux's range of ports for outgoing connections, which a client may
// take at any moment.
constexpr unsigned short FIRST_PORT = 20000;
constexpr unsigned short LAST_PORT = 32000;
constexpr auto START_PATIENCE = std::chrono::seconds(30);
constexpr auto STOP_PATIENCE = std::chrono::seconds(10);

// Makes the text one word for the shell. A single quote cannot be escaped within single quotes, so
// the quoting is closed, an escaped quote added and the quoting reopened: it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A port nobody listens on right now.
unsigned short freePort(std::mt19937& random) {
    // Both bounds belong to the range.
    std::uniform_int_distribution<int> ports(FIRST_PORT, LAST_PORT);
    for (;;) {
        const auto port = static_cast<unsigned short>(ports(random));
        try {
            Poco::Net::ServerSocket probe;
            probe.bind(Poco::Net::SocketAddress(LOOPBACK, port), false);
            probe.listen(1);
            // From here on another process can take the port before nginx binds it, which is why
            // the constructor makes several attempts.
            probe.close();
            return port;
        } catch (const Poco::Net::NetException&) {
        }
    }
}

bool accepts(unsigned short port) {
    try {
        Poco::Net::StreamSocket socket;
        // Gives up after one second, so a single check cannot use up the caller's patience.
        socket.connect(Poco::Net::SocketAddress(LOOPBACK, port), Poco::Timespan(1, 0));
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

// With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended. That answer
// also reaps the child, so a later call would return false: callers must stop asking after the
// first true.
bool hasEnded(int pid, int& status) { return ::waitpid(pid, &status, WNOHANG) == pid; }

}  // namespace

bool NginxFront::installed() { return ::access(PROGRAM, X_OK) == 0; }

NginxFront::NginxFront(const std::string& releaseFolder, unsigned short port)
    : releases(releaseFolder), servicePort(port) {
    std::mt19937 random(std::random_device{}());
    // Only a taken port makes startOn return false and leads to another attempt; other failures
    // leave the loop as exceptions.
    for (int attempt = 0; attempt < START_ATTEMPTS; ++attempt) {
        if (startOn(freePort(random))) return;
    }
    throw std::runtime_error("nginx found no free port: " + errorLog());
}

NginxFront::~NginxFront() { stop(); }

bool NginxFront::startOn(unsigned short port) {
    const std::string prefix = folder.path();
    const std::string make = quote(VCI_NGINX_CONFIG_MAKER) + " --prefix " + quote(prefix) + " --listen " + LOOPBACK +
                             ":" + std::to_string(port) + " --releases " + quote(releases) + " --service " +
                             LOOPBACK + ":" + std::to_string(servicePort);
    if (std::system(make.c_str()) != 0) throw std::runtime_error("cannot make the nginx configuration: " + make);
    // Files from an earlier attempt would mislead this one: an old "Address already in use" would
    // look like a new clash.
    for (const char* stale : {"/error.log", "/nginx.pid"}) ::unlink((prefix + stale).c_str());

    const std::string errorFile = prefix + "/error.log";
    const std::string config = prefix + "/nginx.conf";
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot fork for nginx");
    if (pid == 0) {
        // Its own process group, so that its workers go with it; and it goes
        // when the test program does, whatever ends that.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Opened for appending, so the output of several attempts collects in one file.
        const int out = ::open((prefix + "/nginx.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
        ::execl(PROGRAM, PROGRAM, "-p", prefix.c_str(), "-e", errorFile.c_str(), "-c", config.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    masterPid = pid;
    portNumber = port;

    // The pid file is written once the listening socket is bound; until then a
    // connection might reach whoever else took the port.
    int status = 0;
    bool ended = false;
    const bool listening = waitUntil(
        [&] {
            // Ends the wait early when nginx dies, for instance with 127 when it could not be
            // executed; ended then tells this apart from a successful start.
            if (hasEnded(pid, status)) return ended = true;
            return contains(readText(prefix + "/nginx.pid"), std::to_string(pid)) && accepts(port);
        },
        START_PATIENCE, std::chrono::milliseconds(20));
    if (listening && !ended) return true;
    // The destructor does not run when the constructor throws, so an nginx that is still running
    // has to be ended here.
    if (!ended) {
        stop();
    }
    // The process has been reaped by now, and its number must not be signalled by a later stop.
    masterPid = 0;
    if (contains(errorLog(), "Address already in use")) return false;
    throw std::runtime_error("nginx did not start: " + errorLog() + readText(prefix + "/nginx.out"));
}

// Returns true when the master ended by itself within the patience, or when there was nothing to
// stop, and false when it had to be killed.
bool NginxFront::stop() {
    if (masterPid == 0) return true;
    const int pid = masterPid;
    masterPid = 0;
    // TERM is nginx's fast shutdown: the master ends its workers and then itself.
    ::kill(-pid, SIGTERM);
    int status = 0;
    // The SIGKILL that follows goes to the group even when the master has ended, so that workers
    // left behind go too.
    const bool ended =
        waitUntil([&] { return hasEnded(pid, status); }, STOP_PATIENCE, std::chrono::milliseconds(10));
    ::kill(-pid, SIGKILL);
    // Reaps the killed master, which would otherwise remain as a zombie.
    if (!ended) ::waitpid(pid, &status, 0);
    return ended;
}

std::string NginxFront::baseUrl() const { return "http://127.0.0.1:" + std::to_string(portNumber) + "/"; }

std::string NginxFront::accessLog() const { return readText(folder.path() + "/access.log"); }

std::string NginxFront::errorLog() const { return readText(folder.path() + "/error.log"); }

}  // namespace vci::testsupport
