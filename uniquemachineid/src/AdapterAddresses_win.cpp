#include <winsock2.h>

#include <iphlpapi.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "MachineIdentifierParts.h"

namespace vespraconnector {
namespace uniquemachineid {

namespace {

// IF_TYPE_IEEE80211: Wi-Fi adapters, listed beside the Ethernet ones.
constexpr UINT WIRELESS_ADAPTER_TYPE = 71;

}  // namespace

AddressList collectAdapterAddresses() {
    AddressList addresses;
    // Asked without a buffer, the call tells the size of the list; any other
    // answer (no adapters at all, say) leaves nothing to read.
    ULONG size = 0;
    if (::GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) {
        return addresses;
    }
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list can grow between the size query and the call: ask again then.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.assign(size, 0);
        result = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    }
    if (result != NO_ERROR) {
        return addresses;
    }
    for (const IP_ADAPTER_INFO* adapter = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        if (adapter->Type != MIB_IF_TYPE_ETHERNET && adapter->Type != WIRELESS_ADAPTER_TYPE) {
            continue;
        }
        // A shorter address is padded with zeros; only six bytes ever count.
        AdapterAddress address{};
        const std::size_t length = std::min<std::size_t>(adapter->AddressLength, address.size());
        std::copy_n(adapter->Address, length, address.begin());
        addresses.push_back(address);
    }
    return addresses;
}

}  // namespace uniquemachineid
}  // namespace vespraconnector
