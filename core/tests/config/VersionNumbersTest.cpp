#include <gtest/gtest.h>

#include <cstdio>

#include "vci/VersionNumbers.h"

using vci::VersionNumbers;

// Version texts were read with scanf before there was one reader; every text
// that scanf reads without overflow must still give the same numbers. What a C
// library's scanf makes of an overflowing number differs between libraries, so
// those texts are checked against the numbers the reader keeps.
TEST(VersionNumbersTest, ReadsEveryTextAsScanfDid) {
    const char* texts[] = {
        "1.8.0.0",   "1.2",        "1.2.3.4.5", "v1.2.3.4",          "",            "1.5.x",   "1..2.3",
        " 1. 2.3.4", "1 .2.3.4",   "+1.-2.3.4", "-1.0.0.1",
        "1.2.3.4\n", "01.002.3.4", "1.2.3.",    "9.1.0.0-rc1",       "-",           ".1.2.3",
    };
    for (const char* text : texts) {
        int signedParts[4] = {0, 0, 0, 0};
        std::sscanf(text, "%d.%d.%d.%d", &signedParts[0], &signedParts[1], &signedParts[2], &signedParts[3]);
        unsigned int unsignedParts[4] = {0, 0, 0, 0};
        std::sscanf(text, "%u.%u.%u.%u", &unsignedParts[0], &unsignedParts[1], &unsignedParts[2], &unsignedParts[3]);

        const VersionNumbers numbers(text);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(numbers.asSigned()[i], signedParts[i]) << "\"" << text << "\" number " << i;
            EXPECT_EQ(numbers.asUnsigned()[i], unsignedParts[i]) << "\"" << text << "\" number " << i;
        }
    }
}

// A number beyond 32 bits keeps its low 32 bits, read as signed or unsigned.
TEST(VersionNumbersTest, OverflowingNumbersKeepTheirLow32Bits) {
    const VersionNumbers wrapped("4294967295.0.0.1");
    EXPECT_EQ(wrapped.asSigned()[0], -1);
    EXPECT_EQ(wrapped.asUnsigned()[0], 4294967295u);
    EXPECT_EQ(wrapped.asSigned()[3], 1);
    const VersionNumbers beyondSigned("2147483648.1.2.3");
    EXPECT_EQ(beyondSigned.asSigned()[0], -2147483647 - 1);
    EXPECT_EQ(beyondSigned.asUnsigned()[0], 2147483648u);
    EXPECT_EQ(beyondSigned.asSigned()[1], 1);
}
