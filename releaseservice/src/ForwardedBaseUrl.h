#pragma once

#include <optional>
#include <string>

namespace Poco {
namespace Net {
class HTTPRequest;
}
}  // namespace Poco

namespace vci {

// The base URL ("<scheme>://<host>[:<port>]/") a client reached the service by
// when a reverse proxy stands in front of it, read from the headers the proxy
// sets: X-Forwarded-Proto for the scheme, X-Forwarded-Host (its first entry)
// or else Host for the authority. Only a service told that it runs behind a
// proxy reads them; anyone could send them to one that is not.
class ForwardedBaseUrl {
public:
    static constexpr const char* PROTO_HEADER = "X-Forwarded-Proto";
    static constexpr const char* HOST_HEADER = "X-Forwarded-Host";

    struct Result {
        std::optional<std::string> url;  // none: no host named, the service's own stands
        bool malformed = false;          // a value that cannot stand in a URL
    };

    // `ownScheme` stands in when the proxy names none.
    static Result of(const Poco::Net::HTTPRequest& request, const std::string& ownScheme);

    // A host name, IPv4 address or bracketed IPv6 address, with an optional port.
    static bool isAuthority(const std::string& text);
};

}  // namespace vci
