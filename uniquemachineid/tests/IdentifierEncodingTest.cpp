/*
 * Checks the steps from address list to identifier without touching real adapters: hashing the
 * addresses, folding the 32-byte digest to 64 bits, and writing that number in base 63. The fixed
 * texts pin the output, so a change to the hash, the fold or the alphabet shows up here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "MachineIdentifierParts.h"

using namespace vespraconnector::uniquemachineid;

namespace {

// A digest whose fold is exactly `value`: each group keeps its byte in its
// first position and zeros elsewhere.
Digest digestFoldingTo(std::uint64_t value) {
    Digest digest{};
    for (std::size_t group = 0; group < 8; ++group) {
        // Group 0 holds the top byte and group 7 the bottom one, so 63 ends up alone in
        // digest[28]. XOR with the three zeros of a group leaves its byte unchanged.
        digest[4 * group] = static_cast<std::uint8_t>(value >> (8 * (7 - group)));
    }
    return digest;
}

constexpr AdapterAddress FIRST_ADAPTER{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr AdapterAddress SECOND_ADAPTER{0x02, 0x11, 0x22, 0x33, 0x44, 0xff};

}  // namespace

TEST(IdentifierEncodingTest, EncodesFoldedValuesLeastSignificantDigitFirst) {
    struct Case {
        std::uint64_t value;
        const char* text;
    };
    // Digits are written from the low end without padding: 64 is 1 + 1 * 63 and gives "bb", 63 is
    // 0 + 1 * 63 and gives "ab". Zero still gives one character, and the largest value needs
    // eleven.
    const Case cases[] = {
        {0, "a"},
        {1, "b"},
        {63, "ab"},
        {64, "bb"},
        {26, "0"},
        {36, "0"},
        {std::numeric_limits<std::uint64_t>::max(), "p83EOQwvVIs"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeIdentifier(digestFoldingTo(c.value)), c.text) << c.value;
    }
}

// Since '0' stands at both 26 and 36, these two digits look alike in the text and an identifier
// cannot always be turned back into its number.
TEST(IdentifierEncodingTest, AlphabetHasSixtyThreeCharactersWithTwoZeros) {
    const std::string alphabet = IDENTIFIER_ALPHABET;
    ASSERT_EQ(alphabet.size(), 63u);
    EXPECT_EQ(alphabet[26], '0');
    EXPECT_EQ(alphabet[36], '0');
}

TEST(IdentifierEncodingTest, FoldXorsEachGroupOfFourBytes) {
    Digest digest{};
    digest.fill(0xff);  // every group cancels out
    EXPECT_EQ(foldDigest(digest), 0u);

    digest = Digest{};
    // Sets bytes outside the first position of their groups, which digestFoldingTo never does.
    digest[1] = 0x80;   // group 0, second byte: the top bit of the value
    digest[31] = 0x01;  // group 7, last byte: the bottom bit
    EXPECT_EQ(foldDigest(digest), 0x8000000000000001ull);
}

TEST(IdentifierEncodingTest, HashesAddressesInListOrder) {
    EXPECT_EQ(encodeIdentifier(hashAdapterAddresses({FIRST_ADAPTER})), "PLcxlVMLwGk");
    EXPECT_EQ(encodeIdentifier(hashAdapterAddresses({FIRST_ADAPTER, SECOND_ADAPTER})), "uLN3yJqpOxq");
    EXPECT_EQ(encodeIdentifier(hashAdapterAddresses({SECOND_ADAPTER, FIRST_ADAPTER})), "RsDjtrjSRhi");
}

TEST(IdentifierEncodingTest, DigestIsPlainSha256OfTheConcatenatedAddresses) {
    // SHA-256 of the empty input.
    const Digest expected{0xe3, 0xb0, 0xc4, 0x42, 0x98, 0xfc, 0x1c, 0x14, 0x9a, 0xfb, 0xf4,
                          0xc8, 0x99, 0x6f, 0xb9, 0x24, 0x27, 0xae, 0x41, 0xe4, 0x64, 0x9b,
                          0x93, 0x4c, 0xa4, 0x95, 0x99, 0x1b, 0x78, 0x52, 0xb8, 0x55};
    EXPECT_EQ(hashAdapterAddresses({}), expected);
}
