#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/urlmanager/UrlManager.h"
#include "vespraconnector/urlmanager/Export.h"

namespace vespraconnector {
namespace urlmanager {

// The URL manager for the connector's endpoints. When neither WS_ENV nor WS_REL
// is present, the endpoints resolve as in production except the few that the
// connector takes from the integration environment or from a fixed address;
// otherwise the base library's own choice applies.
QFVESPRACONNECTORURLMANAGER_EXPORT std::unique_ptr<foundation::urlmanager::UrlManager> createUrlManager();

// The endpoints the connector uses, in byte order of their names.
QFVESPRACONNECTORURLMANAGER_EXPORT std::vector<std::string> getVPCEndpointNames();

}  // namespace urlmanager
}  // namespace vespraconnector
