#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The steps behind getUniqueMachineIdentifier. The adapter list and the hash are
// the only calls that differ per operating system; they live in the _posix/_win
// sources, the rest is plain arithmetic.

namespace vespraconnector {
namespace uniquemachineid {

using AdapterAddress = std::array<std::uint8_t, 6>;
using AddressList = std::vector<AdapterAddress>;
using Digest = std::array<std::uint8_t, 32>;

// 63 characters: the digit 0 appears twice, so digit values 26 and 36 both print
// as 0. Identifiers already handed out depend on it; do not "fix" it.
inline constexpr char IDENTIFIER_ALPHABET[] =
    "abcdefghijklmnopqrstuvwxyz01234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ";

inline constexpr char HASH_DATA_FAILED[] = "CryptHashData call failed : ";
inline constexpr char HASH_VALUE_FAILED[] = "Failed to retrieve hash value : ";

// Ethernet and Wi-Fi adapters only, in the system's order, duplicates kept.
AddressList collectAdapterAddresses();

// SHA-256 of the concatenated addresses. All zeros when no hash facility is
// available; throws std::runtime_error when feeding or reading the hash fails.
Digest hashAdapterAddresses(const AddressList& addresses);

// Folds each group of four digest bytes into one byte, most significant first.
std::uint64_t foldDigest(const Digest& digest);

// Base 63, least significant digit first, "a" for zero.
std::string encodeFoldedValue(std::uint64_t value);

std::string encodeIdentifier(const Digest& digest);

}  // namespace uniquemachineid
}  // namespace vespraconnector
