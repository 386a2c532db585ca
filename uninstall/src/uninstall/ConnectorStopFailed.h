#pragma once

#include <stdexcept>

#include "vci/constants/LogTexts.h"

namespace vci {

// The stop hook answered with a non-zero code; that code is the uninstaller's
// result, and the connector's own removal step must not run.
class ConnectorStopFailed : public std::runtime_error {
public:
    explicit ConnectorStopFailed(int resultCode) : std::runtime_error(CONNECTOR_STOP_FAILED), code(resultCode) {}
    int getCode() const noexcept { return code; }

private:
    int code;
};

}  // namespace vci
