#pragma once

#include <map>
#include <string>

namespace vespraconnector {
namespace urlmanager {

// Where each endpoint of the connector takes its URL from: an environment name
// or a literal URL.
class EndpointTable {
public:
    static constexpr const char* RELEASE_NOTES = "vpcinternalreleasenotes";
    static constexpr const char* FROM_PRODUCTION = "production";
    static constexpr const char* FROM_INTEG = "integ";

    // Built once, whichever thread asks first.
    static const std::map<std::string, std::string>& get();
};

}  // namespace urlmanager
}  // namespace vespraconnector
