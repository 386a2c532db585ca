#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/if_packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "MachineIdentifierParts.h"

namespace vespraconnector {
namespace uniquemachineid {

namespace {

struct ListedAdapter {
    int index;
    AdapterAddress address;
};

}  // namespace

// Link-layer entries of type Ethernet cover wired and Wi-Fi adapters alike;
// loopback, tunnels and other link types report other hardware types.
AddressList collectAdapterAddresses() {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        return AddressList();
    }
    std::vector<ListedAdapter> adapters;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) {
            continue;
        }
        sockaddr_ll link;
        std::memcpy(&link, entry->ifa_addr, sizeof link);
        if (link.sll_hatype != ARPHRD_ETHER) {
            continue;
        }
        ListedAdapter adapter{link.sll_ifindex, AdapterAddress{}};
        // A shorter address is padded with zeros; only six bytes ever count.
        const std::size_t length = std::min<std::size_t>(link.sll_halen, adapter.address.size());
        std::copy_n(link.sll_addr, length, adapter.address.begin());
        adapters.push_back(adapter);
    }
    freeifaddrs(interfaces);

    std::stable_sort(adapters.begin(), adapters.end(),
                     [](const ListedAdapter& a, const ListedAdapter& b) { return a.index < b.index; });
    AddressList addresses;
    addresses.reserve(adapters.size());
    for (const ListedAdapter& adapter : adapters) {
        addresses.push_back(adapter.address);
    }
    return addresses;
}

}  // namespace uniquemachineid
}  // namespace vespraconnector
