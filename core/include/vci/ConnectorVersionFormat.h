#pragma once

#include <string>

#include "vci/CoreExport.h"
#include "vespraconnector/installerhooks/IVESPRAConnectorInstallerHooks.h"

namespace vci {

// Text form and parsing of the four-number record handed to the hooks.
class VCICORE_EXPORT ConnectorVersionFormat {
public:
    // "1.7.0.10": each field unsigned, unpadded, joined by ".".
    static std::string toString(const vespraconnector::installerhooks::ConnectorVersion& version);
    // Reads up to four "%d" numbers separated by "."; fields not read stay 0.
    // The text carries no leading "v".
    static vespraconnector::installerhooks::ConnectorVersion parse(const std::string& text);
};

}  // namespace vci
