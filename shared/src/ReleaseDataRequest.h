#pragma once

#include <string>

namespace vci {

// The XML namespace the web service defines for the release-data request.
inline constexpr char RELEASE_DATA_NAMESPACE[] = "com.quillfern.vci.releasedata";

// The body of the release-data request: one line, no declaration, no whitespace
// between elements.
std::string buildReleaseDataRequest();

}  // namespace vci
