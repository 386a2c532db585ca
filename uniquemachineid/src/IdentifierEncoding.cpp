/*
 * Turns a 32-byte digest into text of at most 11 characters by folding it to 64 bits and writing
 * those in base 63.
 */
#include "MachineIdentifierParts.h"

namespace vespraconnector {
namespace uniquemachineid {

namespace {
// Less one for the terminating null.
constexpr std::uint64_t BASE = sizeof(IDENTIFIER_ALPHABET) - 1;
static_assert(BASE == 63, "the identifier alphabet must keep its 63 characters");
}  // namespace

std::uint64_t foldDigest(const Digest& digest) {
    std::uint64_t value = 0;
    for (std::size_t group = 0; group < 8; ++group) {
        const std::uint8_t folded = digest[4 * group] ^ digest[4 * group + 1] ^ digest[4 * group + 2] ^
                                    digest[4 * group + 3];
        value = (value << 8) | folded;
    }
    return value;
}

std::string encodeFoldedValue(std::uint64_t value) {
    // The loop below would give zero an empty text, which stands for no identifier.
    if (value == 0) {
        return std::string(1, IDENTIFIER_ALPHABET[0]);
    }
    std::string text;
    // For example, 63 gives remainder 0, then 1, and becomes "ab".
    while (value != 0) {
        text += IDENTIFIER_ALPHABET[value % BASE];
        value /= BASE;
    }
    return text;
}

std::string encodeIdentifier(const Digest& digest) {
    return encodeFoldedValue(foldDigest(digest));
}

}  // namespace uniquemachineid
}  // namespace vespraconnector
