#pragma once

#include <string>

#include "vespraconnector/uniquemachineid/Export.h"

namespace vespraconnector {
namespace uniquemachineid {

// A short text that stays the same on one machine: derived from the hardware
// addresses of its Ethernet and Wi-Fi adapters, in the order the system lists
// them. Empty when the machine has no such adapter or hashing fails; never throws.
QFVESPRACONNECTORUNIQUEMACHINEID_EXPORT std::string getUniqueMachineIdentifier();

}  // namespace uniquemachineid
}  // namespace vespraconnector
