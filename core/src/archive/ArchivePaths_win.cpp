#include "archive/ArchivePaths.h"

#include <windows.h>

#include <stdexcept>

#include "vci/base/TextConversion.h"
#include "vci/constants/LogTexts.h"

namespace vci {

namespace {

// Opened as devices in every folder, whatever extension follows them.
const char* const DEVICE_NAMES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
// Followed by a digit from 1 to 9, or by a superscript one, two or three.
const char* const PORT_NAMES[] = {"COM", "LPT"};
const char* const SUPERSCRIPT_DIGITS[] = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
// Not allowed in a name; a colon would name a stream of the file before it.
const char* const RESERVED_CHARACTERS = "<>:\"|?*";

bool isDeviceName(const std::string& component) {
    // "nul.txt" and "nul .txt" open the device as "nul" does.
    std::string base = component.substr(0, component.find('.'));
    base.erase(base.find_last_not_of(' ') + 1);
    for (char& c : base) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const char* device : DEVICE_NAMES) {
        if (base == device) return true;
    }
    for (const char* port : PORT_NAMES) {
        if (base.size() <= 3 || base.compare(0, 3, port) != 0) continue;
        const std::string number = base.substr(3);
        if (number.size() == 1 && number[0] >= '1' && number[0] <= '9') return true;
        for (const char* digit : SUPERSCRIPT_DIGITS) {
            if (number == digit) return true;
        }
    }
    return false;
}

bool isUtf8(const std::string& text) {
    try {
        widen(text);
        return true;
    } catch (const std::range_error&) {
        return false;
    }
}

}  // namespace

bool ArchivePaths::isUnstorableName(const std::string& component) {
    // Windows drops trailing dots and blanks: "x." would be "x", ".. " would be "..".
    const char last = component.back();
    if (last == '.' || last == ' ') return true;
    for (const char c : component) {
        if (static_cast<unsigned char>(c) < 0x20 || std::string(RESERVED_CHARACTERS).find(c) != std::string::npos) {
            return true;
        }
    }
    return isDeviceName(component) || !isUtf8(component);
}

// The file systems of Windows compare names by their upper case, as the
// system maps it regardless of the user's language.
std::string ArchivePaths::fileKey(const std::string& relative) {
    const std::wstring wide = widen(relative);
    if (wide.empty()) return relative;
    std::wstring upper(wide.size(), L'\0');
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(),
                                       static_cast<int>(wide.size()), &upper[0], static_cast<int>(upper.size()),
                                       nullptr, nullptr, 0);
    if (length <= 0) throw std::runtime_error(UNSTORABLE_ENTRY + relative);
    upper.resize(static_cast<std::size_t>(length));
    return narrow(upper);
}

}  // namespace vci
