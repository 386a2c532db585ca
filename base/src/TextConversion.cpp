/*
 * Converts text one code point at a time: narrow() gathers each from one or two wide units and
 * hands it to appendUtf8(), widen() gathers each from one to four bytes and hands it to
 * appendWide(). The output grows in a local string, so a failure part way leaves through fail()
 * and the caller gets no partial text. The two directions check in different places: appendUtf8()
 * refuses bad code points itself, while appendWide() checks nothing and relies on widen() having
 * done so.
 */
#include "vci/base/TextConversion.h"

#include <stdexcept>

namespace vci {

namespace {

constexpr const char* BAD_CONVERSION = "bad conversion";

[[noreturn]] void fail() { throw std::range_error(BAD_CONVERSION); }

bool isSurrogate(char32_t codePoint) { return codePoint >= 0xD800 && codePoint <= 0xDFFF; }

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint > 0x10FFFF || isSurrogate(codePoint)) fail();
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void appendWide(std::wstring& out, char32_t codePoint) {
    if constexpr (sizeof(wchar_t) == 2) {
        // Above U+FFFF a 16-bit unit is too small, so the 20 bits left after the subtraction are
        // split, ten to each surrogate. U+1F600 leaves 0xF600, which gives D83D and DE00.
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (codePoint >> 10));
            out += static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(codePoint);
}

}  // namespace

std::string narrow(const std::wstring& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && text[i] != L'\0'; ++i) {
        char32_t codePoint = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                if (i + 1 >= text.size()) fail();
                const char32_t low = static_cast<char32_t>(text[i + 1]);
                if (low < 0xDC00 || low > 0xDFFF) fail();
                // The reverse of the split in appendWide(): D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = 0x1F600.
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // A low surrogate with no high one before it arrives here unchanged and is refused by
        // appendUtf8().
        appendUtf8(out, codePoint);
    }
    return out;
}

std::wstring widen(const std::string& text) {
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size() && text[i] != '\0') {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t codePoint;
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            fail();
        }
        // Must come before the loop below, which reads the following bytes without looking at the
        // size.
        if (i + length > text.size()) fail();
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) fail();
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Two-byte forms need no test, as the leads C0 and C1 were refused above. E0 80 AF would
        // give 0x2F, under 0x800, and fails here.
        const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        if (overlong || codePoint > 0x10FFFF || isSurrogate(codePoint)) fail();
        appendWide(out, codePoint);
        i += length;
    }
    return out;
}

}  // namespace vci
