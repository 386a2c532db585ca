#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "vci/ConnectorVersionFormat.h"
#include "vci/QfVersion.h"

using vci::QfVersion;

TEST(QfVersionTest, OrdersNumericallyNotTextually) {
    EXPECT_TRUE(QfVersion("1.9.9.9") < QfVersion("1.10.0.0"));
    EXPECT_FALSE(QfVersion("1.10.0.0") < QfVersion("1.9.9.9"));
    EXPECT_TRUE(QfVersion("1.2.3.4") < QfVersion("1.2.10.0"));
}

TEST(QfVersionTest, ParsesUpToFourNumbersAndKeepsTheText) {
    struct Case {
        const char* text;
        std::vector<std::uint32_t> numbers;
    };
    const Case cases[] = {
        {"1.2", {1, 2, 0, 0}},         {"1.2.3.4.5", {1, 2, 3, 4}}, {"v1.2.3.4", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},            {"4294967295.0.0.1", {4294967295u, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        QfVersion version(c.text);
        EXPECT_EQ(version.numbers, c.numbers) << c.text;
        EXPECT_EQ(version.getVersion(), c.text);
    }
}

TEST(QfVersionTest, EqualNumbersAreEqualUnderBothOperatorsAndAsMapKeys) {
    QfVersion shortForm("1.2"), longForm("1.2.0.0");
    EXPECT_FALSE(shortForm < longForm);
    EXPECT_FALSE(longForm < shortForm);
    EXPECT_TRUE(shortForm <= longForm);
    EXPECT_TRUE(longForm <= shortForm);

    std::map<QfVersion, std::string> byVersion;
    byVersion.emplace(shortForm, "first");
    byVersion.emplace(longForm, "second");
    ASSERT_EQ(byVersion.size(), 1u);
    EXPECT_EQ(byVersion.begin()->second, "first");
}

TEST(QfVersionTest, EmptyTextIsBelowEveryVersion) {
    EXPECT_TRUE(QfVersion("") <= QfVersion("0.0.0.1"));
    EXPECT_TRUE(QfVersion("") <= QfVersion(""));
}

TEST(QfVersionTest, MovedFromValueHasNoTextNorNumbers) {
    QfVersion source("1.2.3.4");
    QfVersion target(std::move(source));
    EXPECT_EQ(target.getVersion(), "1.2.3.4");
    EXPECT_TRUE(source.getVersion().empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(source.numbers.empty());       // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(source < QfVersion("0.0.0.0"));
    EXPECT_TRUE(source <= QfVersion("0.0.0.0"));
}

TEST(ConnectorVersionFormatTest, TextFormAndParsing) {
    using vespraconnector::installerhooks::ConnectorVersion;
    EXPECT_EQ(vci::ConnectorVersionFormat::toString(ConnectorVersion(1, 7, 0, 10)), "1.7.0.10");
    EXPECT_EQ(vci::ConnectorVersionFormat::toString(ConnectorVersion()), "0.0.0.0");
    const ConnectorVersion parsed = vci::ConnectorVersionFormat::parse("1.5.x");
    EXPECT_EQ(vci::ConnectorVersionFormat::toString(parsed), "1.5.0.0");
}
