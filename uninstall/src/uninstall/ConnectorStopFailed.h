#pragma once

#include <stdexcept>

namespace vci {

// The stop hook answered with a non-zero code; that code is the uninstaller's
// result, and the connector's own removal step must not run.
class ConnectorStopFailed : public std::runtime_error {
public:
    static constexpr const char* MESSAGE = "Received a non-zero response code shutting down the connector";

    explicit ConnectorStopFailed(int resultCode) : std::runtime_error(MESSAGE), code(resultCode) {}
    int getCode() const noexcept { return code; }

private:
    int code;
};

}  // namespace vci
