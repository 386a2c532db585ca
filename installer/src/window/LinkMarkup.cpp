#include "vci/installer/LinkMarkup.h"

namespace vci {

namespace {

constexpr const char* ANCHOR_OPEN = "<a href=\"";
constexpr const char* ANCHOR_OPEN_END = "\">";
constexpr const char* ANCHOR_CLOSE = "</a>";

void appendPlain(std::vector<LinkMarkup::Piece>& pieces, const std::string& text) {
    if (text.empty()) {
        return;
    }
    if (!pieces.empty() && pieces.back().address.empty()) {
        pieces.back().text += text;
    } else {
        pieces.push_back({text, ""});
    }
}

}  // namespace

LinkMarkup::LinkMarkup(const std::string& markup) {
    const std::string open = ANCHOR_OPEN;
    const std::string openEnd = ANCHOR_OPEN_END;
    const std::string close = ANCHOR_CLOSE;
    std::size_t position = 0;
    while (position < markup.size()) {
        const std::size_t start = markup.find(open, position);
        const std::size_t addressStart = start == std::string::npos ? start : start + open.size();
        const std::size_t addressEnd = start == std::string::npos ? start : markup.find(openEnd, addressStart);
        const std::size_t textStart = addressEnd == std::string::npos ? addressEnd : addressEnd + openEnd.size();
        const std::size_t textEnd = textStart == std::string::npos ? textStart : markup.find(close, textStart);
        if (textEnd == std::string::npos) {
            appendPlain(pieces, markup.substr(position));
            break;
        }
        appendPlain(pieces, markup.substr(position, start - position));
        const std::string address = markup.substr(addressStart, addressEnd - addressStart);
        const std::string words = markup.substr(textStart, textEnd - textStart);
        if (address.empty()) {
            appendPlain(pieces, words);
        } else {
            pieces.push_back({words, address});
        }
        position = textEnd + close.size();
    }
}

std::string LinkMarkup::getVisibleText() const {
    std::string text;
    for (const Piece& piece : pieces) {
        text += piece.text;
    }
    return text;
}

std::string LinkMarkup::toEscapedMarkup() const {
    std::string markup;
    for (const Piece& piece : pieces) {
        if (piece.address.empty()) {
            markup += escape(piece.text);
        } else {
            markup += ANCHOR_OPEN + escape(piece.address) + ANCHOR_OPEN_END + escape(piece.text) + ANCHOR_CLOSE;
        }
    }
    return markup;
}

std::string LinkMarkup::escape(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace vci
