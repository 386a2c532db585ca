/*
 * Answers whether and how often a text contains another.
 */
#include "vci/testsupport/TextSearch.h"

namespace vci::testsupport {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs three times in "aaaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace vci::testsupport
