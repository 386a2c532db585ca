/*
 * Builds a DOM from the reply text and copies the wanted nodes out of it into a ReleaseData.
 * Required nodes go through requireNode, which throws when one is absent; the statement and the
 * deltas are looked up directly, so a reply without them still parses. The helpers borrow nodes
 * from the one document that parse owns and hand on copies of their text.
 */
#include "ReleaseDataReply.h"

#include <stdexcept>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Node.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Exception.h>

namespace vci {

namespace {

constexpr const char* LATEST_VERSION_PATH = "/ns2:ConnectorInstallerResponse/ns2:Installer/latestVersion";
constexpr const char* INSTALLER_URL_PATH = "/ns2:ConnectorInstallerResponse/ns2:Installer/url";
constexpr const char* STATEMENT_URL_PATH = "/ns2:ConnectorInstallerResponse/ns2:Installer/statement";
constexpr const char* CONNECTOR_PATH = "/ns2:ConnectorInstallerResponse/ns2:Connector";
constexpr const char* DELTAS_PATH = "/ns2:ConnectorInstallerResponse/deltas";
constexpr const char* DELTA_ELEMENT = "delta";
constexpr const char* DELTA_FROM = "from";
constexpr const char* DELTA_MANIFEST = "manifest";
constexpr const char* DELTA_PACKAGE = "package";
// An entry with one package or three is dropped, as is one with none.
constexpr std::size_t DELTA_PACKAGES = 2;
constexpr const char* MISSING_NODE = "Release data reply has no node ";
constexpr const char* NO_DOCUMENT = "Release data reply gave no document";

// The returned node still belongs to the document and must not be used after it is released.
Poco::XML::Node& requireNode(Poco::XML::Document& document, const std::string& path) {
    Poco::XML::Node* node = document.getNodeByPath(path);
    if (node == nullptr) {
        throw std::runtime_error(MISSING_NODE + path);
    }
    return *node;
}

bool isOnlyWhitespace(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Four numbers and nothing else: the version becomes part of names and is
// compared with the versions of installed folders.
bool isPlainVersion(const std::string& text) {
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Nine digits at most keep a part within a 32-bit int, 999999999 being below 2147483647.
        // The test for an empty part catches a leading, doubled or trailing dot: "1.2.3." ends in
        // one and fails.
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

// Whitespace alone gives an empty string. Otherwise both ends are inclusive, hence the + 1: " ab "
// has its first at 1 and its last at 2, so the length is 2.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A delta is an offer the installer may decline: an entry it cannot use is
// left out, never a reason to refuse the reply.
std::vector<Downloader::Delta> parseDeltas(Poco::XML::Document& document) {
    std::vector<Downloader::Delta> deltas;
    Poco::XML::Node* list = document.getNodeByPath(DELTAS_PATH);
    if (list == nullptr) return deltas;
    for (Poco::XML::Node* node = list->firstChild(); node != nullptr; node = node->nextSibling()) {
        // The test for ELEMENT_NODE also passes over the whitespace between entries, and it is
        // what makes the static_cast below valid.
        if (node->nodeType() != Poco::XML::Node::ELEMENT_NODE || node->nodeName() != DELTA_ELEMENT) continue;
        auto* element = static_cast<Poco::XML::Element*>(node);
        Downloader::Delta delta;
        // A missing attribute comes back as an empty string, which isPlainVersion then rejects.
        delta.from = element->getAttribute(DELTA_FROM);
        std::size_t manifests = 0;
        for (Poco::XML::Node* child = node->firstChild(); child != nullptr; child = child->nextSibling()) {
            if (child->nodeType() != Poco::XML::Node::ELEMENT_NODE) continue;
            const std::string text = trimmed(child->innerText());
            if (child->nodeName() == DELTA_MANIFEST) {
                // A second manifest overwrites the first URL, but the count of 2 makes the entry
                // unusable, so neither is picked.
                ++manifests;
                delta.manifestUrl = text;
            } else if (child->nodeName() == DELTA_PACKAGE) {
                delta.packageUrls.push_back(text);
            }
        }
        bool usable = isPlainVersion(delta.from) && manifests == 1 && !delta.manifestUrl.empty() &&
                      delta.packageUrls.size() == DELTA_PACKAGES;
        for (const auto& url : delta.packageUrls) usable = usable && !url.empty();
        if (usable) deltas.push_back(std::move(delta));
    }
    return deltas;
}

}  // namespace

Downloader::ReleaseData ReleaseDataReply::parse(const std::string& reply) {
    Poco::XML::DOMParser parser;
    // The AutoPtr takes over the reference parseString hands out and releases the document on
    // every way out, exceptions included.
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(reply);
    if (document.isNull()) {
        throw Poco::NullPointerException(NO_DOCUMENT);
    }
    Downloader::ReleaseData data;
    data.latestVersion = requireNode(*document, LATEST_VERSION_PATH).innerText();
    data.installerUrl = requireNode(*document, INSTALLER_URL_PATH).innerText();
    // Optional here: the downloader refuses a release without one, with its own line.
    if (Poco::XML::Node* statement = document->getNodeByPath(STATEMENT_URL_PATH)) {
        data.statementUrl = trimmed(statement->innerText());
    }
    // childNodes gives a list the caller must release, hence the AutoPtr. Child names are not
    // checked: each child whose text is more than whitespace adds one URL, in the order of the
    // reply.
    Poco::AutoPtr<Poco::XML::NodeList> children = requireNode(*document, CONNECTOR_PATH).childNodes();
    for (unsigned long i = 0; i < children->length(); ++i) {
        // The whitespace a pretty-printed reply puts between the elements is no URL.
        const std::string text = children->item(i)->innerText();
        if (!isOnlyWhitespace(text)) {
            data.connectorPackageUrls.push_back(text);
        }
    }
    data.deltas = parseDeltas(*document);
    return data;
}

}  // namespace vci
