#pragma once

#include <string>

namespace vci {

// Between UTF-8 and the platform's wide text (UTF-16 where wchar_t has two
// bytes, as on Windows; UTF-32 elsewhere). Both stop at the first NUL, as the C
// strings the text came from would. What is no text throws
// std::range_error("bad conversion"): bytes that are no valid UTF-8 (overlong
// forms, surrogates, code points above U+10FFFF, cut sequences), and wide text
// with an unpaired surrogate or a value that is no code point.
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

}  // namespace vci
