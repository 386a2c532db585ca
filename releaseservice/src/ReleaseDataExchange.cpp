/*
 * Turns the body of an installer's request into a Request and a Release into the XML reply.
 * parseRequest() reports each unusable document as BadRequest, which the request handler answers
 * as the client's error. buildReply() writes the XML as plain text, so the values it inserts go
 * through escape() first.
 */
#include "ReleaseDataExchange.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/Node.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Exception.h>

namespace vci {

namespace {

std::string childText(Poco::XML::Element& parent, const std::string& localName) {
    // The child may be in the parent's namespace or carry no namespace at all; the qualified form
    // is tried first. An element that is present but empty passes and yields an empty string.
    Poco::XML::Element* child = parent.getChildElementNS(parent.namespaceURI(), localName);
    if (child == nullptr) {
        child = parent.getChildElement(localName);
    }
    if (child == nullptr) {
        throw ReleaseDataExchange::BadRequest("missing element " + localName);
    }
    return child->innerText();
}

std::string escape(const std::string& text) {
    std::string escaped;
    // One pass over the input into a second string, so the ampersands added here are not escaped
    // again. Apostrophes can stay as they are because the reply puts its attribute values in
    // double quotes.
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace

ReleaseDataExchange::Request ReleaseDataExchange::parseRequest(const std::string& body) {
    Poco::AutoPtr<Poco::XML::Document> document;
    try {
        Poco::XML::DOMParser parser;
        // The body comes from the network: no external entities, no DTD tricks.
        parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
        parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
        document = parser.parseString(body);
    } catch (const Poco::Exception& e) {
        // Translated so that a parser error reaches the caller as BadRequest, like the other
        // refusals here, and not as an internal failure.
        throw BadRequest("not well-formed XML: " + e.displayText());
    }
    // The element belongs to the document, so root is valid only while the AutoPtr above holds it.
    Poco::XML::Element* root = document ? document->documentElement() : nullptr;
    if (root == nullptr || root->localName() != "ConnectorInstallerRequest") {
        throw BadRequest("root element is not ConnectorInstallerRequest");
    }
    if (root->namespaceURI() != REQUEST_NAMESPACE) {
        throw BadRequest("unknown namespace '" + root->namespaceURI() + "'");
    }
    Request request;
    request.artifactName = childText(*root, "artifactName");
    request.os = childText(*root, "os");
    request.installerName = childText(*root, "installerName");
    request.installerExtension = childText(*root, "installerExtension");
    return request;
}

std::string ReleaseDataExchange::buildReply(const ReleaseFolder::Release& release, const std::string& releasesUrl,
                                           bool pretty) {
    const std::string releaseUrl = releasesUrl + release.version + "/";
    // Without pretty, both the line break and the indentation are empty strings, so the same
    // statements write the reply on a single line. With it, depth 3 gives six spaces.
    const std::string lineBreak = pretty ? "\n" : "";
    const auto indent = [pretty](int depth) { return pretty ? std::string(2 * depth, ' ') : std::string(); };

    std::string reply = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + lineBreak;
    reply += "<ns2:ConnectorInstallerResponse xmlns:ns2=\"" + std::string(REPLY_NAMESPACE) + "\">" + lineBreak;
    reply += indent(1) + "<ns2:Installer>" + lineBreak;
    reply += indent(2) + "<latestVersion>" + escape(release.version) + "</latestVersion>" + lineBreak;
    reply += indent(2) + "<url>" + escape(releaseUrl + release.installerArchive) + "</url>" + lineBreak;
    // The signed statement of the release, fetched before anything else of it.
    if (!release.statement.empty()) {
        reply += indent(2) + "<statement>" + escape(releaseUrl + release.statement) + "</statement>" + lineBreak;
    }
    reply += indent(1) + "</ns2:Installer>" + lineBreak;
    reply += indent(1) + "<ns2:Connector>" + lineBreak;
    // Keeps the order of release.packages, in which the platform's package comes last; the order
    // decides which file wins on unpacking.
    for (const auto& package : release.packages) {
        reply += indent(2) + "<url>" + escape(releaseUrl + package) + "</url>" + lineBreak;
    }
    reply += indent(1) + "</ns2:Connector>" + lineBreak;
    // Our own element, without a prefix: installers that do not know it read
    // the reply as before.
    if (!release.deltas.empty()) {
        reply += indent(1) + "<deltas>" + lineBreak;
        for (const auto& delta : release.deltas) {
            reply += indent(2) + "<delta from=\"" + escape(delta.from) + "\">" + lineBreak;
            reply += indent(3) + "<manifest>" + escape(releaseUrl + delta.manifest) + "</manifest>" + lineBreak;
            // The two package elements have the same name and differ only by position: the common
            // one first, then the platform's.
            reply += indent(3) + "<package>" + escape(releaseUrl + delta.commonPackage) + "</package>" + lineBreak;
            reply += indent(3) + "<package>" + escape(releaseUrl + delta.platformPackage) + "</package>" + lineBreak;
            reply += indent(2) + "</delta>" + lineBreak;
        }
        reply += indent(1) + "</deltas>" + lineBreak;
    }
    reply += "</ns2:ConnectorInstallerResponse>" + lineBreak;
    return reply;
}

}  // namespace vci
