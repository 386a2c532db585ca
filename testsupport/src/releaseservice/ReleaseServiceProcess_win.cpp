/*
 * Runs the release service inside the test process instead of starting a program. The constructor
 * turns the command line arguments into options, starts the service and takes its port; the
 * request log flows through a stream whose buffer passes each flushed piece to appendLog. Stopping
 * ends the service before the log is closed, so that lines logged on the way out are still
 * collected.
 */
#include "vci/testsupport/ReleaseServiceProcess.h"

#include <functional>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "ReleaseService.h"
#include "RequestLog.h"

namespace vci::testsupport {

namespace {

// Hands each flushed piece of the request log on whole.
class ForwardingBuffer : public std::stringbuf {
public:
    explicit ForwardingBuffer(std::function<void(const std::string&)> forward) : forward(std::move(forward)) {}

protected:
    int sync() override {
        // The buffer is emptied after handing its text on; otherwise the next flush would deliver
        // the same text again.
        forward(str());
        str("");
        return 0;
    }

private:
    std::function<void(const std::string&)> forward;
};

// The program's own arguments: --tls CERT KEY, --url-host NAME, --behind-proxy, --pretty.
vci::ReleaseService::Options parseOptions(const std::string& root, const std::vector<std::string>& arguments) {
    vci::ReleaseService::Options options;
    options.root = root;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Counts the arguments after this one, so that an option never reads past the end. With
        // only "--tls" and one file, remaining is 1 and the option is refused like an unknown one.
        const std::size_t remaining = arguments.size() - i - 1;
        if (arguments[i] == "--tls" && remaining >= 2) {
            options.certificateFile = arguments[++i];
            options.keyFile = arguments[++i];
        } else if (arguments[i] == "--url-host" && remaining >= 1) {
            options.urlHost = arguments[++i];
        } else if (arguments[i] == "--behind-proxy") {
            options.behindProxy = true;
        } else if (arguments[i] == "--pretty") {
            options.pretty = true;
        } else {
            throw std::invalid_argument("release service argument not known: " + arguments[i]);
        }
    }
    return options;
}

}  // namespace

struct ReleaseServiceProcess::Running {
    Running(ReleaseServiceProcess& owner, const vci::ReleaseService::Options& options)
        : buffer([&owner](const std::string& text) { owner.appendLog(text); }),
          stream(&buffer),
          service(options, std::make_shared<vci::RequestLog>(stream)) {}

    // The order matters: the stream needs the buffer and the service's log needs the stream.
    // Destruction runs backwards, so the service goes while both still exist.
    ForwardingBuffer buffer;
    std::ostream stream;
    vci::ReleaseService service;
};

ReleaseServiceProcess::ReleaseServiceProcess(const std::string& root, std::vector<std::string> extraArguments) {
    const vci::ReleaseService::Options options = parseOptions(root, extraArguments);
    // The log callback keeps a reference to this object, so the service must not outlive it.
    running = std::make_unique<Running>(*this, options);
    try {
        running->service.start();
    } catch (const std::exception& error) {
        running.reset();
        stopped = true;
        throw std::runtime_error(std::string("release service did not start: ") + error.what());
    }
    portNumber = running->service.port();
    appendLog("Serving " + root + " at " + running->service.baseUrl() + "\n");
}

ReleaseServiceProcess::~ReleaseServiceProcess() { stop(); }

int ReleaseServiceProcess::stop() {
    if (!stopped) {
        stopped = true;
        running->service.stop();
        closeLog();
        // There is no process whose code could be returned, so a stop counts as a clean exit.
        exitCode = 0;
    }
    return exitCode;
}

}  // namespace vci::testsupport
