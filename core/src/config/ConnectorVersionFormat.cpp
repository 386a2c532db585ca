#include "vci/ConnectorVersionFormat.h"

#include "vci/VersionNumbers.h"

namespace vci {

using vespraconnector::installerhooks::ConnectorVersion;

std::string ConnectorVersionFormat::toString(const ConnectorVersion& version) {
    return std::to_string(static_cast<unsigned int>(version.major)) + "." +
           std::to_string(static_cast<unsigned int>(version.minor)) + "." +
           std::to_string(static_cast<unsigned int>(version.update)) + "." +
           std::to_string(static_cast<unsigned int>(version.build));
}

ConnectorVersion ConnectorVersionFormat::parse(const std::string& text) {
    const auto parts = VersionNumbers(text).asSigned();
    return ConnectorVersion(parts[0], parts[1], parts[2], parts[3]);
}

}  // namespace vci
