#pragma once

#include <string>
#include <vector>

namespace vci {

// A user text with anchors <a href="address">words</a>, as the error dialog's
// link control reads it. Anything that is not a complete anchor is plain text.
class LinkMarkup {
public:
    struct Piece {
        std::string text;
        // Empty for plain text.
        std::string address;
    };

    explicit LinkMarkup(const std::string& markup);

    const std::vector<Piece>& getPieces() const { return pieces; }
    // The text as a reader sees it, without the anchor tags.
    std::string getVisibleText() const;
    // Markup for a label that parses XML-like markup: the plain text and the
    // addresses escaped, so that no character of the text is taken for a tag.
    std::string toEscapedMarkup() const;

    static std::string escape(const std::string& text);

private:
    std::vector<Piece> pieces;
};

}  // namespace vci
