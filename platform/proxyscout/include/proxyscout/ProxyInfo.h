#pragma once

#include <string>

#include "proxyscout/Export.h"

namespace proxyscout {

// One proxy candidate: where it is and how to sign in to it.
class PROXYSCOUT_EXPORT ProxyInfo {
public:
    ProxyInfo(std::wstring host, int port, std::wstring userName, std::wstring password);

    const std::wstring& getHost() const { return host; }
    int getPort() const { return port; }
    const std::wstring& getUserName() const { return userName; }
    const std::wstring& getPassword() const { return password; }

private:
    std::wstring host;
    int port;
    std::wstring userName;
    std::wstring password;
};

}  // namespace proxyscout
