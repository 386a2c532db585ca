/*
 * Compares the library's adapter list with one read separately from Linux's /sys/class/net, and
 * checks that repeated calls give the same identifier. The comparison is skipped where that folder
 * does not exist.
 */
#include <gtest/gtest.h>

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <fstream>
#include <map>
#include <string>

#include "MachineIdentifierParts.h"
#include "vespraconnector/uniquemachineid/UniqueMachineIdentifier.h"

using namespace vespraconnector::uniquemachineid;

namespace {

// A file that cannot be opened gives an empty text. An entry without a readable type, such as the
// plain file bonding_masters, is thus passed over by the caller.
std::string readLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return Poco::trim(line);
}

// The kernel's own view of the Ethernet-type links (hardware type 1), by index.
AddressList adaptersFromSysfs() {
    // Directory order is not index order, so the map does the sorting by interface index.
    std::map<int, AdapterAddress> byIndex;
    for (Poco::DirectoryIterator it(std::string("/sys/class/net")), end; it != end; ++it) {
        const std::string base = it->path() + "/";
        if (readLine(base + "type") != "1") {
            continue;
        }
        AdapterAddress address{};
        const std::string text = readLine(base + "address");
        // Byte i starts at character 3 * i, after i pairs of digits and their colons. In
        // "00:11:22:33:44:55" the last byte needs 3 * 5 + 2 = 17 characters, exactly the length; a
        // shorter text leaves the remaining bytes zero.
        for (std::size_t i = 0; i < address.size() && 3 * i + 2 <= text.size(); ++i) {
            address[i] = static_cast<std::uint8_t>(Poco::NumberParser::parseHex(text.substr(3 * i, 2)));
        }
        byIndex[Poco::NumberParser::parse(readLine(base + "ifindex"))] = address;
    }
    AddressList addresses;
    for (const auto& entry : byIndex) {
        addresses.push_back(entry.second);
    }
    return addresses;
}

}  // namespace

TEST(LocalAdaptersTest, ListsTheMachinesEthernetLinksInIndexOrder) {
    if (!Poco::File("/sys/class/net").exists()) {
        GTEST_SKIP() << "no /sys/class/net to compare with";
    }
    EXPECT_EQ(collectAdapterAddresses(), adaptersFromSysfs());
}

TEST(LocalAdaptersTest, IdentifierIsStableAcrossCalls) {
    const std::string first = getUniqueMachineIdentifier();
    EXPECT_EQ(getUniqueMachineIdentifier(), first);
    if (!collectAdapterAddresses().empty()) {
        EXPECT_FALSE(first.empty());
        // A 64-bit number has at most eleven digits in base 63.
        EXPECT_LE(first.size(), 11u);
    }
}
