/*
 * Holds the one table of argument lists and expected lines that both the portable and the Windows
 * tests loop over, so a row added here is checked by building the line and, on Windows, by
 * splitting it again. Rows must therefore be lists a line can carry; refused input is tested apart
 * from the table.
 */
#pragma once

#include <string>
#include <vector>

namespace windowscommandlinetest {

// Arguments (the program first) and the line they make. The Windows tests also
// split each line back, in-process and in a started program.
struct Case {
    // Printed when a row fails, to tell which one it was.
    const char* what;
    std::vector<std::wstring> arguments;
    // Written as a C++ literal, so each backslash of the real line appears twice. In the row for
    // backslashes before quotes, an argument with two backslashes before its quote expects 2 * 2 +
    // 1 = 5, which is ten in the source.
    std::wstring line;
};

inline const std::vector<Case>& cases() {
    // Built on the first call and kept until the program ends, so the reference stays valid. It is
    // const: a test that needs another program name copies the row's arguments first.
    static const std::vector<Case> table{
        {"plain words go as they are", {L"prog.exe", L"-silent", L"true"}, L"prog.exe -silent true"},
        {"no arguments", {L"prog.exe"}, L"prog.exe"},
        {"the empty argument", {L"prog.exe", L"", L"x", L""}, L"prog.exe \"\" x \"\""},
        {"spaces", {L"prog.exe", L"two words", L" ", L"  lead and trail  "},
         L"prog.exe \"two words\" \" \" \"  lead and trail  \""},
        {"tabs and other white space", {L"prog.exe", L"a\tb", L"\t", L"line\nfeed", L"v\vtab"},
         L"prog.exe \"a\tb\" \"\t\" \"line\nfeed\" \"v\vtab\""},
        {"quotes", {L"prog.exe", L"\"", L"say \"hi\"", L"\"\"", L"end\""},
         L"prog.exe \"\\\"\" \"say \\\"hi\\\"\" \"\\\"\\\"\" \"end\\\"\""},
        {"trailing backslashes", {L"prog.exe", L"C:\\dir\\", L"C:\\my dir\\", L"\\\\", L"a b\\\\"},
         L"prog.exe C:\\dir\\ \"C:\\my dir\\\\\" \\\\ \"a b\\\\\\\\\""},
        {"backslashes before quotes", {L"prog.exe", L"a\\\"b", L"a\\\\\"b", L"\\\"", L"x \\\\\"y"},
         L"prog.exe \"a\\\\\\\"b\" \"a\\\\\\\\\\\"b\" \"\\\\\\\"\" \"x \\\\\\\\\\\"y\""},
        {"backslashes not before quotes", {L"prog.exe", L"\\\\server\\share", L"a\\b c", L"x \\\\ y"},
         L"prog.exe \\\\server\\share \"a\\b c\" \"x \\\\ y\""},
        {"text beyond ASCII", {L"prog.exe", L"Jos\u00e9", L"\u65e5\u672c", L"Jos\u00e9 \u65e5\u672c", L"\U0001F600"},
         L"prog.exe Jos\u00e9 \u65e5\u672c \"Jos\u00e9 \u65e5\u672c\" \U0001F600"},
        {"a program path with blanks and a trailing backslash before an argument",
         {L"C:\\Program Files\\Jos\u00e9\\prog.exe", L"C:\\Program Files\\"},
         L"\"C:\\Program Files\\Jos\u00e9\\prog.exe\" \"C:\\Program Files\\\\\""},
        {"an empty program name", {L"", L"a"}, L"\"\" a"},
    };
    return table;
}

}  // namespace windowscommandlinetest
