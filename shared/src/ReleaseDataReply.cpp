#include "ReleaseDataReply.h"

#include <stdexcept>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Node.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Exception.h>

namespace vci {

namespace {

constexpr const char* LATEST_VERSION_PATH = "/ns2:ConnectorInstallerResponse/ns2:Installer/latestVersion";
constexpr const char* INSTALLER_URL_PATH = "/ns2:ConnectorInstallerResponse/ns2:Installer/url";
constexpr const char* CONNECTOR_PATH = "/ns2:ConnectorInstallerResponse/ns2:Connector";
constexpr const char* MISSING_NODE = "Release data reply has no node ";
constexpr const char* NO_DOCUMENT = "Release data reply gave no document";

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

}  // namespace

Downloader::ReleaseData ReleaseDataReply::parse(const std::string& reply) {
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(reply);
    if (document.isNull()) {
        throw Poco::NullPointerException(NO_DOCUMENT);
    }
    Downloader::ReleaseData data;
    data.latestVersion = requireNode(*document, LATEST_VERSION_PATH).innerText();
    data.installerUrl = requireNode(*document, INSTALLER_URL_PATH).innerText();
    Poco::AutoPtr<Poco::XML::NodeList> children = requireNode(*document, CONNECTOR_PATH).childNodes();
    for (unsigned long i = 0; i < children->length(); ++i) {
        // The whitespace a pretty-printed reply puts between the elements is no URL.
        const std::string text = children->item(i)->innerText();
        if (!isOnlyWhitespace(text)) {
            data.connectorPackageUrls.push_back(text);
        }
    }
    return data;
}

}  // namespace vci
