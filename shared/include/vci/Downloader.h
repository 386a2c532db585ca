#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vci {

class WebServiceClient;

// Asks the web service for the current release data and fetches what it names:
// the connector packages, unpacked into one packages folder of the download
// folder, and the archive of a newer installer.
class Downloader {
public:
    struct ReleaseData {
        std::string latestVersion;
        std::string installerUrl;
        std::vector<std::string> connectorPackageUrls;
    };

    static constexpr const char* CALL_FAILED = "Call failed.  Received status code: ";
    static constexpr const char* RELEASE_DATA_PATH = "releasedata/VCI/latest";
    static constexpr const char* STAGING_FOLDER = "_temppackages";
    static constexpr const char* PACKAGES_FOLDER = "packages";
    static constexpr const char* COMMON_PACKAGE_ENDING = "common.zip";
    static constexpr const char* INSTALLER_FOLDER_PREFIX = "v";
    static constexpr const char* START_PACKAGE_FETCH = "Start package fetch";
    static constexpr const char* FINISHED_PACKAGE_FETCH = "Finished package fetch";
    static constexpr const char* START_INSTALLER_FETCH = "Start installer fetch";
    static constexpr const char* FINISHED_INSTALLER_FETCH = "Finished installer fetch";

    explicit Downloader(const std::string& downloadRoot);
    Downloader(const Downloader&) = default;
    Downloader& operator=(const Downloader&) = default;
    virtual ~Downloader();

    bool isNewerInstallerAvailable(std::shared_ptr<WebServiceClient>& client, const std::string& currentVersion);
    void downloadConnectorFiles(std::shared_ptr<WebServiceClient>& client);
    // With useDownloadRoot the archive goes into the download folder itself,
    // otherwise into its sibling "v<latest version>".
    std::string downloadInstaller(std::shared_ptr<WebServiceClient>& client, bool useDownloadRoot);

protected:
    void downloadReleaseData(std::shared_ptr<WebServiceClient>& client);
    virtual std::string getReleaseData(std::shared_ptr<WebServiceClient>& client);
    virtual ReleaseData parseReleaseDataResponse(const std::string& reply);
    virtual void fetchUberZips(std::shared_ptr<WebServiceClient>& client);
    virtual void createDownloadRoot();
    virtual void extractUberZips();

    std::string downloadRoot;
    ReleaseData releaseData;
};

}  // namespace vci
