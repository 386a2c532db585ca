#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vci/ReleaseStatement.h"
#include "vci/SharedExport.h"
#include "vci/SignatureVerifier.h"
#include "vci/WebServiceClient.h"

namespace vci {

class WebServiceClient;

// Asks the web service for the current release data and fetches what it names:
// the connector packages, unpacked into one packages folder of the download
// folder, and the archive of a newer installer. Every archive is checked against
// its detached signature before it is unpacked or handed out; without a key set
// through setSignatureCheck every archive is refused.
//
// The release data itself is bound to one release by its signed statement
// (ReleaseStatement), fetched right after it and before anything else of the
// release: a statement that does not hold ends the fetch with StatementRefused,
// and every file fetched later must have the size and SHA-256 it states.
class VCISHARED_EXPORT Downloader {
public:
    // The changed files of the newest release against one earlier connector
    // version, and the manifest of every file of the newest one.
    struct Delta {
        std::string from;  // the earlier connector version, four numbers
        std::string manifestUrl;
        std::vector<std::string> packageUrls;  // common and platform, in either order
    };

    struct ReleaseData {
        std::string latestVersion;
        std::string installerUrl;
        std::string statementUrl;  // the release's signed statement; empty from services without
        std::vector<std::string> connectorPackageUrls;
        std::vector<Delta> deltas;  // newest earlier version first; none from older services
    };

    // The release data one run obtained, for the other Downloaders of that run:
    // the service answers the same thing to every step, so it is asked once.
    struct SharedReleaseData {
        std::string url;  // what it was fetched from; another address is asked again
        ReleaseData data;
        std::shared_ptr<const ReleaseStatement> statement;  // the one accepted for data
    };

    static constexpr const char* CALL_FAILED = "Call failed.  Received status code: ";
    static constexpr const char* RELEASE_DATA_PATH = "releasedata/VCI/latest";
    static constexpr const char* STAGING_FOLDER = "_temppackages";
    static constexpr const char* COMMON_PACKAGE_ENDING = "common.zip";
    static constexpr const char* START_PACKAGE_FETCH = "Start package fetch";
    static constexpr const char* FINISHED_PACKAGE_FETCH = "Finished package fetch";
    static constexpr const char* START_INSTALLER_FETCH = "Start installer fetch";
    static constexpr const char* FINISHED_INSTALLER_FETCH = "Finished installer fetch";
    static constexpr const char* SIGNATURE_CHECK_FAILED = "Signature check failed for ";

    explicit Downloader(const std::string& downloadRoot);
    Downloader(const Downloader&) = default;
    Downloader& operator=(const Downloader&) = default;
    virtual ~Downloader();

    // packagesVersion: the connector version the packages must be signed for; empty
    // when nothing is installed and the packages are bound only to their file name.
    void setSignatureCheck(const SignatureVerifier& verifier, const std::string& packagesVersion);

    // The key release statements must be signed with (the release key unless set
    // here) and the installation root whose record of accepted serials the
    // statement's serial must not fall below, raised once it is accepted; with
    // no root no record is kept.
    void setStatementCheck(const SignatureVerifier& statementVerifier, const std::string& installRoot);

    // The statement accepted for the release data, once it was fetched.
    std::shared_ptr<const ReleaseStatement> acceptedStatement() const { return statement; }

    // Release data filled by the first Downloader that fetches it and taken from
    // there by every later one given the same record.
    void shareReleaseData(std::shared_ptr<SharedReleaseData> record);

    // A folder where the installer that handed over to this one left the
    // installer archive it verified, with its signature. downloadInstaller checks
    // an archive of the expected name there again and uses it in place of a
    // download; one that is missing or refused is downloaded as usual.
    void offerHandedOverArchives(const std::string& folder);
    // The same folder, where the previous installer also left the statement it
    // accepted: it is checked again (signature, expiry, serial, versions) in
    // place of fetching it.
    void offerHandedOverStatement(const std::string& folder);

    // Virtual so that the tasks' tests can put a downloader without network in
    // the place of this one.
    virtual bool isNewerInstallerAvailable(std::shared_ptr<WebServiceClient>& client,
                                           const std::string& currentVersion);
    virtual void downloadConnectorFiles(std::shared_ptr<WebServiceClient>& client);
    // The deltas the release data offers.
    virtual std::vector<Delta> offeredDeltas(std::shared_ptr<WebServiceClient>& client);
    // Downloads the manifest and the packages of the delta into a folder of the
    // download folder, checks their signatures (the name, the connector version
    // being installed and delta.from), unpacks the packages into the packages
    // folder as downloadConnectorFiles does and gives the manifest's path, in
    // that folder. Throws on any failure, with the refused files removed; the
    // caller removes the folder (deltaFolder) once it is done with the manifest.
    virtual std::string downloadDelta(std::shared_ptr<WebServiceClient>& client, const Delta& delta);
    // The bytes the last downloadDelta fetched, signatures included.
    std::uint64_t deltaBytesDownloaded() const { return deltaBytes; }
    std::string deltaFolder() const;

    // With useDownloadRoot the archive goes into the download folder itself,
    // otherwise into its sibling "v<latest version>".
    virtual std::string downloadInstaller(std::shared_ptr<WebServiceClient>& client, bool useDownloadRoot);

protected:
    void downloadReleaseData(std::shared_ptr<WebServiceClient>& client);
    virtual std::string getReleaseData(std::shared_ptr<WebServiceClient>& client);
    virtual ReleaseData parseReleaseDataResponse(const std::string& reply);
    virtual void fetchUberZips(std::shared_ptr<WebServiceClient>& client);
    virtual void createDownloadRoot();
    virtual void extractUberZips();
    // Fetches the statement the release data names (or takes the one handed
    // over), checks it and raises the serial record; throws StatementRefused.
    // Virtual for tests of the release data alone.
    virtual void acceptReleaseStatement(std::shared_ptr<WebServiceClient>& client);

    std::string downloadRoot;
    ReleaseData releaseData;

private:
    // Throws std::runtime_error after deleting the archive and its signature
    // unless the signature binds the archive to fileName and version.
    // The digest of a downloaded archive is taken while it is written, so that its
    // check reads the file no second time.
    void verifyOrDiscard(const std::string& archive, const std::string& fileName, const std::string& version,
                         const std::string& from = "");
    // Unpacks the outer package archives (already verified) into the packages folder.
    void unpackPackages(const std::vector<std::string>& archives);
    void fetchArchive(std::shared_ptr<WebServiceClient>& client, const std::string& url, const std::string& archive,
                      WebServiceClient::WebServiceResponse& response);
    // The signature beside the archive; one the service does not have is left
    // for the check to refuse.
    void fetchSignature(std::shared_ptr<WebServiceClient>& client, const std::string& archiveUrl,
                        const std::string& archive);
    StatementExpectations statementExpectations() const;
    std::shared_ptr<const ReleaseStatement> handedOverStatement(const StatementExpectations& expected) const;
    // The connector version the packages must be signed for: the one this
    // installer installs, which must be the statement's, or the statement's own.
    std::string expectedPackagesVersion(const std::string& signaturePath) const;

    // The handed-over archive of that name, when its signature holds for the
    // latest version; empty otherwise.
    std::string handedOverArchive(const std::string& fileName) const;

    SignatureVerifier verifier{""};
    SignatureVerifier statementVerifier{""};
    bool statementKeySet = false;
    std::string serialsRoot;
    std::shared_ptr<const ReleaseStatement> statement;
    std::string handedOverStatementFolder;
    std::string packagesVersion;
    std::shared_ptr<SharedReleaseData> sharedReleaseData;
    std::string handedOverFolder;
    std::map<std::string, std::vector<unsigned char>> arrivedDigests;
    std::uint64_t deltaBytes = 0;
};

}  // namespace vci
