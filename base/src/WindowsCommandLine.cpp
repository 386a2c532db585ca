/*
 * Builds a command line by writing the program name and the later arguments under separate rules,
 * because the receiving side splits them differently. Both paths refuse NUL first and return text
 * that needs no quotes unchanged. Refusals are thrown, so a caller never receives half a line.
 */
#include "vci/base/WindowsCommandLine.h"

#include <stdexcept>

namespace vci {

namespace {

// Line feed and vertical tab do not end a program name, but programName() shares this set and
// quotes for them too, which does no harm.
constexpr const wchar_t* BLANKS = L" \t\n\v";
constexpr const char* NUL_IN_ARGUMENT = "A command-line argument cannot hold a NUL character";
constexpr const char* QUOTE_IN_PROGRAM = "A program name on a command line cannot hold a quote";

void refuseNul(const std::wstring& text) {
    if (text.find(L'\0') != std::wstring::npos) throw std::invalid_argument(NUL_IN_ARGUMENT);
}

std::wstring programName(const std::wstring& program) {
    refuseNul(program);
    if (program.find(L'"') != std::wstring::npos) throw std::invalid_argument(QUOTE_IN_PROGRAM);
    if (!program.empty() && program.find_first_of(BLANKS) == std::wstring::npos) return program;
    return L"\"" + program + L"\"";
}

}  // namespace

// Backslashes are literal unless a run of them ends at a quote: there 2n of
// them give n and the quote delimits, 2n + 1 give n and a quote of the text.
std::wstring quoteWindowsArgument(const std::wstring& argument) {
    refuseNul(argument);
    if (!argument.empty() && argument.find_first_of(std::wstring(BLANKS) + L"\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        // The run is written only once the character after it is known. For a\"b the run of one
        // becomes three backslashes before the quote; before a letter it would stay one.
        out.append(character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        out.push_back(character);
        backslashes = 0;
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

std::wstring windowsCommandLine(const std::vector<std::wstring>& arguments) {
    if (arguments.empty()) return std::wstring();
    std::wstring line = programName(arguments.front());
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        line += L' ';
        line += quoteWindowsArgument(arguments[i]);
    }
    return line;
}

}  // namespace vci
