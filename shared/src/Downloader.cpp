#include "vci/Downloader.h"

#include <cstdio>
#include <stdexcept>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Node.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>

#include "OwnerOnlyFolder.h"
#include "ReleaseDataRequest.h"
#include "vci/Extractor.h"
#include "vci/PlatformProfile.h"
#include "vci/VciLog.h"
#include "vci/WebServiceClient.h"
#include "vci/WebServiceClientException.h"
#include "vci/WebServiceClientFactory.h"

namespace vci {

namespace {

constexpr const char* LATEST_VERSION_PATH = "/ns2:ConnectorInstallerResponse/ns2:Installer/latestVersion";
constexpr const char* INSTALLER_URL_PATH = "/ns2:ConnectorInstallerResponse/ns2:Installer/url";
constexpr const char* CONNECTOR_PATH = "/ns2:ConnectorInstallerResponse/ns2:Connector";
constexpr const char* MISSING_NODE = "Release data reply has no node ";
constexpr const char* UNSAFE_NAME = "Release data names a file outside the download folder: ";
constexpr int TRANSFER_ATTEMPTS = 3;
constexpr int DEFAULT_TIMEOUT = 0;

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

bool endsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Text from the reply becomes part of a path: it must stay one name inside the
// folder it is meant for, on either operating system.
std::string checkedName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) {
        throw std::runtime_error(UNSAFE_NAME + name);
    }
    return name;
}

std::string afterLastSlash(const std::string& url) {
    const std::size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

void throwUnlessOk(const WebServiceClient::WebServiceResponse& response) {
    if (response.status != 200) {
        throw WebServiceClientException(Downloader::CALL_FAILED + std::to_string(response.status));
    }
}

struct VersionNumbers {
    int parts[4] = {0, 0, 0, 0};
};

// Components a text does not give count as 0.
VersionNumbers readVersion(const std::string& text) {
    VersionNumbers version;
    std::sscanf(text.c_str(), "%d.%d.%d.%d", &version.parts[0], &version.parts[1], &version.parts[2],
                &version.parts[3]);
    return version;
}

}  // namespace

Downloader::Downloader(const std::string& downloadRoot) : downloadRoot(downloadRoot) {}

Downloader::~Downloader() = default;

bool Downloader::isNewerInstallerAvailable(std::shared_ptr<WebServiceClient>& client,
                                           const std::string& currentVersion) {
    downloadReleaseData(client);
    const VersionNumbers current = readVersion(currentVersion);
    const VersionNumbers latest = readVersion(releaseData.latestVersion);
    for (int i = 0; i < 4; ++i) {
        if (current.parts[i] != latest.parts[i]) {
            return current.parts[i] < latest.parts[i];
        }
    }
    return false;
}

void Downloader::downloadReleaseData(std::shared_ptr<WebServiceClient>& client) {
    if (releaseData.latestVersion.empty()) {
        releaseData = parseReleaseDataResponse(getReleaseData(client));
    }
}

std::string Downloader::getReleaseData(std::shared_ptr<WebServiceClient>& client) {
    const WebServiceClient::StringMap headers = {
        {"Content-Type", "application/xml"},
        {"x-qf-clientstring", "VCI"},
        {"Accept-Language", "en_US"},
    };
    WebServiceClient::WebServiceResponse response;
    client->makeWebServiceTransaction(getVciUrl() + RELEASE_DATA_PATH, headers, buildReleaseDataRequest(), response,
                                      DEFAULT_TIMEOUT, TRANSFER_ATTEMPTS, WebServiceClient::POST);
    throwUnlessOk(response);
    return response.body;
}

Downloader::ReleaseData Downloader::parseReleaseDataResponse(const std::string& reply) {
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(reply);
    if (document.isNull()) {
        throw Poco::NullPointerException("Release data reply gave no document");
    }
    ReleaseData data;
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

void Downloader::downloadConnectorFiles(std::shared_ptr<WebServiceClient>& client) {
    createDownloadRoot();
    fetchUberZips(client);
    extractUberZips();
}

void Downloader::createDownloadRoot() { OwnerOnlyFolder::create(downloadRoot); }

void Downloader::fetchUberZips(std::shared_ptr<WebServiceClient>& client) {
    downloadReleaseData(client);
    for (const auto& url : releaseData.connectorPackageUrls) {
        const std::string target = downloadRoot + platform::PATH_SEPARATOR + checkedName(afterLastSlash(url));
        VciLog::writeToLog(START_PACKAGE_FETCH);
        WebServiceClient::WebServiceResponse response;
        client->downloadFile(url, {}, target, response, DEFAULT_TIMEOUT, TRANSFER_ATTEMPTS);
        VciLog::writeToLog(FINISHED_PACKAGE_FETCH);
        throwUnlessOk(response);
    }
}

void Downloader::extractUberZips() {
    const std::string staging = downloadRoot + platform::PATH_SEPARATOR + STAGING_FOLDER;
    const std::string packages = downloadRoot + platform::PATH_SEPARATOR + PACKAGES_FOLDER;
    if (Poco::File(staging).exists()) {
        Poco::File(staging).remove(true);
    }
    OwnerOnlyFolder::create(staging);

    const std::string platformPackageEnding = std::string(platform::PLATFORM_TAG) + ".zip";
    Extractor extractor;
    for (Poco::DirectoryIterator it(downloadRoot), end; it != end; ++it) {
        const std::string archive = it.path().toString();
        if (endsWith(archive, platformPackageEnding) || endsWith(archive, COMMON_PACKAGE_ENDING)) {
            if (extractor.unzipFile(archive, staging)) {
                Poco::File(archive).remove();
            }
        }
    }
    if (Poco::File(packages).exists()) {
        Poco::File(packages).remove(true);
    }
    Poco::File(staging).renameTo(packages);
}

std::string Downloader::downloadInstaller(std::shared_ptr<WebServiceClient>& client, bool useDownloadRoot) {
    downloadReleaseData(client);
    std::string target = downloadRoot;
    if (!useDownloadRoot) {
        const std::size_t separator = downloadRoot.rfind(platform::PATH_SEPARATOR);
        const std::string parent = separator == std::string::npos ? "" : downloadRoot.substr(0, separator + 1);
        target = parent + checkedName(INSTALLER_FOLDER_PREFIX + releaseData.latestVersion);
    }
    OwnerOnlyFolder::create(target);

    const std::string& url = releaseData.installerUrl;
    const std::size_t dot = url.rfind('.');
    const std::string archiveUrl = (dot == std::string::npos ? url : url.substr(0, dot)) + ".zip";
    const std::string archive = target + platform::PATH_SEPARATOR + checkedName(afterLastSlash(archiveUrl));
    if (!Poco::File(archive).exists()) {
        VciLog::writeToLog(START_INSTALLER_FETCH);
        WebServiceClient::WebServiceResponse response;
        client->downloadFile(archiveUrl, {}, archive, response, DEFAULT_TIMEOUT, TRANSFER_ATTEMPTS);
        VciLog::writeToLog(FINISHED_INSTALLER_FETCH);
        throwUnlessOk(response);
    }
    return archive;
}

}  // namespace vci
