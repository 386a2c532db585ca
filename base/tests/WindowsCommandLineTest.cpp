/*
 * Compares built lines with the shared table, then checks single arguments and the refusals. It
 * calls nothing of Windows, so it runs on other systems too.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "WindowsCommandLineCases.h"
#include "vci/base/TextConversion.h"
#include "vci/base/WindowsCommandLine.h"

using windowscommandlinetest::cases;

TEST(WindowsCommandLineTest, BuildsTheExpectedLine) {
    for (const auto& row : cases()) {
        EXPECT_EQ(vci::narrow(vci::windowsCommandLine(row.arguments)), vci::narrow(row.line)) << row.what;
    }
}

TEST(WindowsCommandLineTest, QuotesAnArgumentOnlyWhenItNeedsIt) {
    // Backslashes alone are no reason for quotes, and outside quotes they are not doubled.
    EXPECT_EQ(vci::quoteWindowsArgument(L"C:\\dir\\file.txt"), L"C:\\dir\\file.txt");
    EXPECT_EQ(vci::quoteWindowsArgument(L""), L"\"\"");
    EXPECT_EQ(vci::quoteWindowsArgument(L"a b\\"), L"\"a b\\\\\"");
}

TEST(WindowsCommandLineTest, RefusesWhatNoLineCanCarry) {
    EXPECT_THROW(vci::windowsCommandLine({L"C:\\odd\"name.exe"}), std::invalid_argument);
    // The length 9 counts the NUL; without it the string would end at prog and nothing would be
    // refused.
    EXPECT_THROW(vci::windowsCommandLine({std::wstring(L"prog\0.exe", 9)}), std::invalid_argument);
    EXPECT_THROW(vci::windowsCommandLine({L"prog.exe", std::wstring(L"a\0b", 3)}), std::invalid_argument);
    EXPECT_THROW(vci::quoteWindowsArgument(std::wstring(1, L'\0')), std::invalid_argument);
    EXPECT_EQ(vci::windowsCommandLine({}), L"");
}
