/*
 * Turns the addresses of the machine's network adapters into a short text by hashing the list and
 * encoding the hash; an empty list, or a std::runtime_error from either step, gives an empty text.
 */
#include "vespraconnector/uniquemachineid/UniqueMachineIdentifier.h"

#include <stdexcept>

#include "MachineIdentifierParts.h"

namespace vespraconnector {
namespace uniquemachineid {

std::string getUniqueMachineIdentifier() {
    const AddressList addresses = collectAdapterAddresses();
    if (addresses.empty()) {
        return std::string();
    }
    try {
        return encodeIdentifier(hashAdapterAddresses(addresses));
    } catch (const std::runtime_error&) {
        return std::string();
    }
}

}  // namespace uniquemachineid
}  // namespace vespraconnector
