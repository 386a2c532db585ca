/*
 * Offers the library's two public functions: each manager request uses a fresh EndpointSelector,
 * and the names are the keys of the endpoint table, already sorted by std::map.
 */
#include "vespraconnector/urlmanager/ConnectorUrlManager.h"

#include "EndpointSelector.h"
#include "EndpointTable.h"

namespace vespraconnector {
namespace urlmanager {

std::unique_ptr<foundation::urlmanager::UrlManager> createUrlManager() { return EndpointSelector().select(); }

std::vector<std::string> getVPCEndpointNames() {
    std::vector<std::string> names;
    for (const auto& entry : EndpointTable::get()) names.push_back(entry.first);
    return names;
}

}  // namespace urlmanager
}  // namespace vespraconnector
