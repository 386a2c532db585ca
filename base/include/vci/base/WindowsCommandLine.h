#pragma once

#include <string>
#include <vector>

namespace vci {

// A Windows program receives one line of text, which its C runtime (and
// CommandLineToArgvW) splits back into arguments. These build that line so that
// the split gives back exactly the arguments given: any text, the empty one
// included. Portable, so that the rule can be checked wherever the tests run.

// One argument after the program name, as it goes into the line: unchanged when
// it needs nothing (not empty, no blank, tab, line feed, vertical tab or quote),
// else in quotes with a backslash before each quote and each backslash
// doubled that comes before a quote or the closing quote (elsewhere a backslash
// stands for itself). Throws std::invalid_argument for an argument holding NUL,
// which would end the line.
std::wstring quoteWindowsArgument(const std::wstring& argument);

// The whole line; the first element is the program. The program name is split
// by rules of its own: it ends at the first blank or tab, or, when it begins
// with a quote, at the next quote, and a backslash is never an escape. So it is
// put in quotes as it is when it is empty or holds white space, and a program
// name holding a quote cannot be written at all (no file name on Windows holds
// one): that, or a NUL anywhere, throws std::invalid_argument. An empty list
// gives an empty line.
std::wstring windowsCommandLine(const std::vector<std::wstring>& arguments);

}  // namespace vci
