#pragma once

#include <string>

#include "vci/Downloader.h"

namespace vci {

// The web service's answer to the release-data request: the latest installer
// version, the URL of its download and the URLs of the connector packages.
class ReleaseDataReply {
public:
    // Node paths are matched by their names as written, prefixes included; the
    // namespace URIs are not looked at. A missing node is a std::runtime_error
    // that names it, text that is no XML the parser's own exception.
    static Downloader::ReleaseData parse(const std::string& reply);
};

}  // namespace vci
