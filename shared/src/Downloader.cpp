/*
 * Obtains the service's release data, binds it to a signed statement and fetches the connector
 * packages, deltas and installer archive it names. The public operations first go through
 * downloadReleaseData, which asks the service once, has acceptReleaseStatement set the statement
 * and keeps the result for later calls or for other instances through the shared record. From then
 * on fetchArchive looks up every file in that statement and watches its size and hash while it is
 * written. The digest taken on the way waits in arrivedDigests until verifyOrDiscard uses it up,
 * and only after that check are packages unpacked into a staging folder and renamed into place.
 */
#include "vci/Downloader.h"

#include <ctime>
#include <iterator>
#include <stdexcept>
#include <tuple>
#include <map>
#include <utility>
#include <vector>

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/DigestEngine.h>
#include <Poco/File.h>
#include <Poco/SHA2Engine.h>

#include "ReleaseDataReply.h"
#include "ReleaseDataRequest.h"
#include "vci/DiskSync.h"
#include "vci/Extractor.h"
#include "vci/FileStreams.h"
#include "vci/StatementSerials.h"
#include "vci/FolderRemoval.h"
#include "vci/PlatformProfile.h"
#include "vci/TemporarySpace.h"
#include "vci/DownloadObserver.h"
#include "vci/VciConstants.h"
#include "vci/VciLog.h"
#include "vci/VersionNumbers.h"
#include "vci/WebServiceClient.h"
#include "vci/WebServiceClientException.h"
#include "vci/WebServiceClientFactory.h"

namespace vci {

namespace {

constexpr const char* UNSAFE_NAME = "Release data names a file outside the download folder: ";
constexpr const char* DELTA_WITHOUT_VERSION = "A delta needs the connector version being installed";
constexpr const char* DELTA_MANIFEST_TOO_LARGE = "The delta manifest is larger than an update by delta allows: more than ";
constexpr const char* DELTA_SAME_NAME = "The delta names one file twice: ";
// A working folder inside the download folder, emptied before a statement is fetched and removed
// once it is accepted or refused.
constexpr const char* STATEMENT_FOLDER = "_statement";
constexpr const char* HANDED_OVER_STATEMENT_REFUSED = "Not using the release statement handed over, fetching it: ";
constexpr const char* DELTA_PACKAGE_NAMES = "The delta's packages are not one common and one platform package, but: ";
constexpr int TRANSFER_ATTEMPTS = 3;
constexpr int DEFAULT_TIMEOUT = 0;
constexpr int NOT_FOUND = 404;

bool endsWith(const std::string& text, const std::string& ending) {
    // The length test comes first because the subtraction is unsigned: with a text shorter than
    // the ending it would wrap to a huge position and compare would throw.
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Text from the reply becomes part of a path: it must stay one name inside the
// folder it is meant for, on either operating system.
std::string checkedName(const std::string& name) {
    // Both separators are refused on every platform, so a name such as "a\b" fails on Linux too.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) {
        throw std::runtime_error(UNSAFE_NAME + name);
    }
    return name;
}

// For "files/7/common.zip" this gives "common.zip"; a URL ending in a slash gives an empty name,
// which checkedName refuses.
std::string afterLastSlash(const std::string& url) {
    const std::size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

void throwUnlessOk(const WebServiceClient::WebServiceResponse& response) {
    // Only 200 passes; other success codes and redirects count as failures too.
    if (response.status != 200) {
        throw WebServiceClientException(Downloader::CALL_FAILED + std::to_string(response.status));
    }
}

// Clean-up after a refusal must not hide the refusal itself.
void removeQuietly(const std::string& path) {
    try {
        Poco::File file(path);
        if (file.exists()) {
            file.remove();
        }
    } catch (const Poco::Exception&) {
    }
}

std::string signatureOf(const std::string& archive) { return archive + SIGNATURE_SUFFIX; }

// Watches a file as it is written: takes the signature's digest and the SHA-256
// of its bytes, and stops the download as soon as it runs past the size the
// release statement states (or a bound of its own), so that a body that never
// ends costs no more than the file it should have been.
class StatedFileWatch : public DownloadObserver {
public:
    // With a stated file its size is the limit and the bound is ignored; without one the bound is
    // all that is checked. The pointer is borrowed from the statement, which must outlive the
    // watch.
    StatedFileWatch(std::string name, const ReleaseStatement::File* stated, std::uint64_t bound)
        : name(std::move(name)), stated(stated), limit(stated != nullptr ? stated->size : bound) {}
    void restart() override {
        // All three running values go back together; if one kept the bytes of an abandoned
        // transfer, the repeated one would fail its size or hash check.
        digest.restart();
        sha256.reset();
        count = 0;
    }
    void written(const char* data, std::size_t size) override {
        // The block is counted before it is hashed, so the one that crosses the limit is never
        // digested. With a limit of 1000, blocks of 600 and 400 pass, and one more byte makes 1001
        // and throws out of the running download.
        count += size;
        if (count > limit) {
            throw std::runtime_error(std::string(STATEMENT_FILE_MISMATCH) + name + ": more than the " +
                                     std::to_string(limit) + " bytes " + (stated ? "stated" : "allowed"));
        }
        digest.update(data, size);
        sha256.update(data, size);
    }
    std::vector<unsigned char> value() const { return digest.value(); }
    // Throws unless what came is the stated file.
    void checkComplete() {
        if (stated == nullptr) return;
        // Too many bytes were already stopped in written(), so after a finished transfer this
        // catches a body that ended early.
        if (count != stated->size) {
            throw std::runtime_error(std::string(STATEMENT_FILE_MISMATCH) + name + ": " + std::to_string(count) +
                                     " bytes, stated " + std::to_string(stated->size));
        }
        // Poco's digest() finishes the hash and resets the engine, so this check can be made only
        // once per download. digestToHex writes lowercase, the form the statement uses, so a plain
        // string comparison is enough.
        const std::string hash = Poco::DigestEngine::digestToHex(sha256.digest());
        if (hash != stated->sha256) {
            throw std::runtime_error(std::string(STATEMENT_FILE_MISMATCH) + name + ": SHA-256 " + hash + ", stated " +
                                     stated->sha256);
        }
    }

private:
    std::string name;
    const ReleaseStatement::File* stated;
    std::uint64_t limit;
    std::uint64_t count = 0;
    ArchiveDigest digest;
    Poco::SHA2Engine sha256{Poco::SHA2Engine::SHA_256};
};

std::string readAll(const std::string& path) {
    std::ifstream input;
    FileStreams::openForReading(input, path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

bool isSignatureRefusal(const StatementRefused& refusal) {
    // The exception carries its rule only as text in what(), so the rule has to be recognised by
    // searching for its message.
    return std::string(refusal.what()).find(STATEMENT_BAD_SIGNATURE) != std::string::npos;
}

}  // namespace

Downloader::Downloader(const std::string& downloadRoot) : downloadRoot(downloadRoot) {}

Downloader::~Downloader() = default;

void Downloader::setSignatureCheck(const SignatureVerifier& verifier, const std::string& packagesVersion) {
    this->verifier = verifier;
    this->packagesVersion = packagesVersion;
    // The statement key follows the release key only until one is set explicitly; thanks to the
    // flag the two setters may be called in either order.
    if (!statementKeySet) statementVerifier = verifier;
}

void Downloader::setStatementCheck(const SignatureVerifier& statementVerifier, const std::string& installRoot) {
    this->statementVerifier = statementVerifier;
    statementKeySet = true;
    serialsRoot = installRoot;
}

// Every file of the release is checked against the statement as it arrives; one
// it does not list is not fetched at all.
void Downloader::fetchArchive(std::shared_ptr<WebServiceClient>& client, const std::string& url,
                              const std::string& archive, WebServiceClient::WebServiceResponse& response) {
    // A digest left from an earlier download of the same path must not vouch for the bytes about
    // to be written, even if this transfer fails.
    arrivedDigests.erase(archive);
    const std::string name = afterLastSlash(url);
    const ReleaseStatement::File* stated = statement ? statement->file(name) : nullptr;
    // Two different refusals end here: a statement that does not list the name, and no accepted
    // statement at all. Both come before any request is made.
    if (stated == nullptr) {
        const std::string message = statement ? std::string(STATEMENT_FILE_MISMATCH) + name + ": not listed"
                                              : std::string(STATEMENT_REFUSED) + STATEMENT_MISSING;
        VciLog::writeToLog(message);
        throw std::runtime_error(message);
    }
    // The bound of 0 has no effect, since a stated file sets the limit.
    StatedFileWatch watch(name, stated, 0);
    try {
        client->downloadFile(url, {}, archive, response, DEFAULT_TIMEOUT, TRANSFER_ATTEMPTS, watch);
        // The body of another status is not the stated file, so it is not compared; the caller
        // judges the status.
        if (response.status == 200) watch.checkComplete();
    } catch (const std::runtime_error& e) {
        // rfind from position 0 is a "starts with" test. It separates refusals raised by the
        // watch, whose partial file is deleted here, from transport errors, which pass through
        // unchanged.
        if (std::string(e.what()).rfind(STATEMENT_FILE_MISMATCH, 0) == 0) {
            VciLog::writeToLog(e.what());
            removeQuietly(archive);
        }
        throw;
    }
    // Recorded only after a complete 200 reply, so verifyOrDiscard never gets the digest of a
    // failed transfer.
    if (response.status == 200) arrivedDigests[archive] = watch.value();
}

void Downloader::fetchSignature(std::shared_ptr<WebServiceClient>& client, const std::string& archiveUrl,
                                const std::string& archive) {
    const std::string signature = signatureOf(archive);
    // An old signature is removed before anything else, so that it cannot be paired with a newly
    // fetched archive when the release has none.
    removeQuietly(signature);
    // A release states its signatures too: one it does not list it has not.
    if (statement && statement->file(afterLastSlash(archiveUrl) + SIGNATURE_SUFFIX) == nullptr) return;
    WebServiceClient::WebServiceResponse response;
    fetchArchive(client, archiveUrl + SIGNATURE_SUFFIX, signature, response);
    // Signature files are never checked by digest themselves, so their entry would only linger in
    // the map.
    arrivedDigests.erase(signature);
    if (response.status == NOT_FOUND) {
        removeQuietly(signature);
        return;
    }
    throwUnlessOk(response);
}

void Downloader::offerHandedOverStatement(const std::string& folder) { handedOverStatementFolder = folder; }

StatementExpectations Downloader::statementExpectations() const {
    // Everything here is derived from releaseData, which must therefore be filled before the
    // statement is checked.
    StatementExpectations expected;
    const ServiceChannel channel = getServiceChannel();
    expected.environment = channel.environment;
    expected.release = channel.release;
    expected.installerVersion = releaseData.latestVersion;
    // The release data names the installer itself while the archive is what gets fetched:
    // "x/Setup.exe" becomes "Setup.zip". downloadInstaller derives its name by the same rule, and
    // the two must stay alike, or the name required of the statement is not the one fetched.
    const std::size_t dot = releaseData.installerUrl.rfind('.');
    expected.fileNames.push_back(afterLastSlash(
        (dot == std::string::npos ? releaseData.installerUrl : releaseData.installerUrl.substr(0, dot)) + ".zip"));
    for (const auto& url : releaseData.connectorPackageUrls) expected.fileNames.push_back(afterLastSlash(url));
    for (const auto& delta : releaseData.deltas) {
        expected.fileNames.push_back(afterLastSlash(delta.manifestUrl));
        for (const auto& url : delta.packageUrls) expected.fileNames.push_back(afterLastSlash(url));
    }
    expected.now = static_cast<std::int64_t>(std::time(nullptr));
    // Without a root lowestSerial stays 0, which no serial can fall below.
    if (!serialsRoot.empty()) {
        // The key has the same form as ReleaseStatement::channel(), under which
        // acceptReleaseStatement raises the serial; a different spelling would read another
        // record.
        expected.lowestSerial = StatementSerials(serialsRoot).highest(expected.environment + "/" + expected.release);
    }
    return expected;
}

// The folder belongs to the run that handed over: a statement refused there is
// left alone and fetched anew.
std::shared_ptr<const ReleaseStatement> Downloader::handedOverStatement(const StatementExpectations& expected) const {
    // Null means "fetch it instead" in every case: no folder offered, no statement in it, or one
    // that is refused.
    if (handedOverStatementFolder.empty()) return nullptr;
    const std::string json = handedOverStatementFolder + platform::PATH_SEPARATOR + RELEASE_STATEMENT_FILE;
    if (!Poco::File(json).exists()) return nullptr;
    try {
        auto accepted = std::make_shared<ReleaseStatement>(
            acceptStatement(json, signatureOf(json), statementVerifier, expected));
        VciLog::writeToLog(STATEMENT_HANDED_OVER_USED);
        return accepted;
    } catch (const std::exception& e) {
        VciLog::writeToLog(HANDED_OVER_STATEMENT_REFUSED + std::string(e.what()));
        return nullptr;
    }
}

void Downloader::acceptReleaseStatement(std::shared_ptr<WebServiceClient>& client) {
    try {
        // A reply without a statement address is a refusal, not a licence to go on unchecked.
        if (releaseData.statementUrl.empty()) throw StatementRefused(STATEMENT_MISSING, "");
        const StatementExpectations expected = statementExpectations();
        std::shared_ptr<const ReleaseStatement> accepted = handedOverStatement(expected);
        if (!accepted) {
            createDownloadRoot();
            const std::string folder = downloadRoot + platform::PATH_SEPARATOR + STATEMENT_FOLDER;
            // Leftovers of an interrupted run are cleared, so only files fetched now can be in the
            // folder.
            FolderRemoval::removeIfPresent(folder);
            TemporarySpace::createOwnerOnlyFolder(folder);
            const std::string json = folder + platform::PATH_SEPARATOR + RELEASE_STATEMENT_FILE;
            // A pipeline that re-signs the statement replaces the JSON, then its
            // signature: a fetch between the two sees a pair that does not
            // match, which a second fetch a moment later does not.
            for (int attempt = 1;; ++attempt) {
                try {
                    // The JSON comes first and its signature second, each with its own bound: 1
                    // MiB and 4096 bytes. A repeated attempt fetches both again, because either
                    // half may be the outdated one.
                    for (const auto& [url, path, bound] :
                         {std::make_tuple(releaseData.statementUrl, json, ReleaseStatement::MAX_BYTES),
                          std::make_tuple(releaseData.statementUrl + SIGNATURE_SUFFIX, signatureOf(json),
                                          ReleaseStatement::MAX_SIGNATURE_BYTES)}) {
                        removeQuietly(path);
                        // No statement exists yet that could state a size, so only the bound
                        // limits this download.
                        StatedFileWatch watch(RELEASE_STATEMENT_FILE, nullptr, bound);
                        WebServiceClient::WebServiceResponse response;
                        try {
                            client->downloadFile(url, {}, path, response, DEFAULT_TIMEOUT, TRANSFER_ATTEMPTS, watch);
                        } catch (const std::runtime_error& e) {
                            // An overrun reported by the watch becomes a statement refusal, so
                            // that it is logged and cleaned up like one; transport errors keep
                            // their own type.
                            if (std::string(e.what()).rfind(STATEMENT_FILE_MISMATCH, 0) == 0)
                                throw StatementRefused(STATEMENT_MALFORMED, e.what());
                            throw;
                        }
                        // Applies to the JSON and the signature alike: a statement without its
                        // signature counts as missing.
                        if (response.status == NOT_FOUND) throw StatementRefused(STATEMENT_MISSING, ": " + url);
                        throwUnlessOk(response);
                    }
                    accepted = std::make_shared<ReleaseStatement>(
                        acceptStatement(json, signatureOf(json), statementVerifier, expected));
                    break;
                } catch (const StatementRefused& refusal) {
                    // Only a signature that does not match is worth a second try. An expired
                    // statement, for example, is refused on the first attempt, and a bad signature
                    // on the second.
                    if (attempt >= 2 || !isSignatureRefusal(refusal)) {
                        FolderRemoval::removeIfPresent(folder);
                        throw;
                    }
                }
            }
            // The accepted object carries the JSON and signature texts itself, so the files are no
            // longer needed.
            FolderRemoval::removeIfPresent(folder);
        }
        // The serial is raised only after acceptance, since a refused statement with a high serial
        // would otherwise lock out genuine ones. A handed-over statement raises it too.
        if (!serialsRoot.empty()) StatementSerials(serialsRoot).raise(accepted->channel(), accepted->serial);
        VciLog::writeToLog(STATEMENT_ACCEPTED + std::to_string(accepted->serial));
        // Set last, so that a failure to record the serial leaves no statement in force; the move
        // also empties accepted, which the lines above still read.
        statement = std::move(accepted);
    } catch (const StatementRefused& refusal) {
        VciLog::writeToLog(refusal.what());
        throw;
    }
}

std::string Downloader::expectedPackagesVersion(const std::string& signaturePath) const {
    // Without a statement the version set by the caller counts, and if that is empty too, the one
    // the signature names, which leaves the file name as the binding.
    if (!statement) return packagesVersion.empty() ? SignatureVerifier::signedVersion(signaturePath) : packagesVersion;
    if (!packagesVersion.empty() && packagesVersion != statement->connectorVersion) {
        const StatementRefused refusal(STATEMENT_OTHER_VERSION, "connector " + statement->connectorVersion +
                                                                    ", this installer's " + packagesVersion);
        VciLog::writeToLog(refusal.what());
        throw refusal;
    }
    return statement->connectorVersion;
}

void Downloader::verifyOrDiscard(const std::string& archive, const std::string& fileName,
                                 const std::string& version, const std::string& from) {
    const std::string signature = signatureOf(archive);
    // A digest is used once, right after its download; a later check reads the file.
    const auto arrived = arrivedDigests.find(archive);
    std::vector<unsigned char> digest;
    const bool haveDigest = arrived != arrivedDigests.end();
    if (haveDigest) {
        // Moved out and erased before the check, so the entry is gone even when the check throws.
        digest = std::move(arrived->second);
        arrivedDigests.erase(arrived);
    }
    try {
        // A non-empty from selects the delta check, which binds the file to the earlier version as
        // well. It takes the digest as a pointer, null when the file has to be read.
        if (!from.empty()) {
            verifier.verifyDelta(archive, haveDigest ? &digest : nullptr, signature, fileName, version, from);
        } else if (haveDigest) {
            verifier.verify(archive, digest, signature, fileName, version);
        } else {
            verifier.verify(archive, signature, fileName, version);
        }
    } catch (const std::exception& e) {
        const std::string message = SIGNATURE_CHECK_FAILED + archive + ": " + e.what();
        VciLog::writeToLog(message);
        removeQuietly(archive);
        removeQuietly(signature);
        // Whatever the verifier threw, callers see one type, with the archive's path and the cause
        // in its text.
        throw std::runtime_error(message);
    }
}

bool Downloader::isNewerInstallerAvailable(std::shared_ptr<WebServiceClient>& client,
                                           const std::string& currentVersion) {
    downloadReleaseData(client);
    // Strictly less: an equal version is not newer, so the installer does not offer to replace
    // itself with the same one.
    return VersionNumbers(currentVersion).asSigned() < VersionNumbers(releaseData.latestVersion).asSigned();
}

void Downloader::shareReleaseData(std::shared_ptr<SharedReleaseData> record) { sharedReleaseData = std::move(record); }

void Downloader::offerHandedOverArchives(const std::string& folder) { handedOverFolder = folder; }

void Downloader::downloadReleaseData(std::shared_ptr<WebServiceClient>& client) {
    // A non-empty latestVersion marks the data as obtained and accepted, which makes this cheap to
    // call at the start of every operation.
    if (!releaseData.latestVersion.empty()) return;
    const std::string url = getVciUrl() + RELEASE_DATA_PATH;
    // The shared record counts only for the same address and only with its statement; data and
    // statement are taken together, since fetchArchive refuses everything without a statement.
    if (sharedReleaseData && sharedReleaseData->url == url && !sharedReleaseData->data.latestVersion.empty() &&
        sharedReleaseData->statement) {
        releaseData = sharedReleaseData->data;
        statement = sharedReleaseData->statement;
        return;
    }
    // Assigned before the statement is checked because statementExpectations reads it from the
    // member.
    releaseData = parseReleaseDataResponse(getReleaseData(client));
    try {
        acceptReleaseStatement(client);
    } catch (...) {
        // Nothing of a refused release stays for a later step to use.
        releaseData = {};
        throw;
    }
    // Written only after acceptance, so other instances sharing the record never receive refused
    // data.
    if (sharedReleaseData && !releaseData.latestVersion.empty()) *sharedReleaseData = {url, releaseData, statement};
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
    return ReleaseDataReply::parse(reply);
}

void Downloader::downloadConnectorFiles(std::shared_ptr<WebServiceClient>& client) {
    // The folder has to exist before the archives are written to it, and extractUberZips later
    // works on what it finds there.
    createDownloadRoot();
    fetchUberZips(client);
    extractUberZips();
}

void Downloader::createDownloadRoot() { TemporarySpace::createOwnerOnlyFolder(downloadRoot); }

void Downloader::fetchUberZips(std::shared_ptr<WebServiceClient>& client) {
    downloadReleaseData(client);
    for (const auto& url : releaseData.connectorPackageUrls) {
        // The name comes from the service's reply and is checked before it becomes part of a path.
        const std::string target = downloadRoot + platform::PATH_SEPARATOR + checkedName(afterLastSlash(url));
        VciLog::writeToLog(START_PACKAGE_FETCH);
        WebServiceClient::WebServiceResponse response;
        fetchArchive(client, url, target, response);
        // Logged before the status is looked at, so this line alone does not mean that the fetch
        // succeeded.
        VciLog::writeToLog(FINISHED_PACKAGE_FETCH);
        throwUnlessOk(response);
        fetchSignature(client, url, target);
    }
}

void Downloader::extractUberZips() {
    const std::string platformPackageEnding = std::string(platform::PLATFORM_TAG) + ".zip";
    std::vector<std::pair<std::string, std::string>> archives;
    // Packages are picked by their ending from the folder itself, not from the list of URLs, so an
    // archive already lying there is verified and unpacked as well.
    for (Poco::DirectoryIterator it(downloadRoot), end; it != end; ++it) {
        const std::string archive = it.path().toString();
        if (endsWith(archive, platformPackageEnding) || endsWith(archive, COMMON_PACKAGE_ENDING)) {
            archives.emplace_back(archive, it.name());
        }
    }
    // Every package is checked before any is unpacked, so that a refused one
    // leaves neither the staging folder nor the packages folder half-filled.
    for (const auto& [archive, fileName] : archives) {
        // The digest is looked up by this exact path text; if the fetch spelled it differently,
        // the file is simply read again.
        verifyOrDiscard(archive, fileName, expectedPackagesVersion(signatureOf(archive)));
    }

    std::vector<std::string> paths;
    for (const auto& entry : archives) paths.push_back(entry.first);
    unpackPackages(paths);
}

void Downloader::unpackPackages(const std::vector<std::string>& archives) {
    const std::string staging = downloadRoot + platform::PATH_SEPARATOR + STAGING_FOLDER;
    const std::string packages = downloadRoot + platform::PATH_SEPARATOR + PACKAGES_FOLDER;
    // Files left in staging by an interrupted run would otherwise end up among the new packages.
    FolderRemoval::removeIfPresent(staging);
    TemporarySpace::createOwnerOnlyFolder(staging);
    Extractor extractor;
    for (const auto& archive : archives) {
        if (extractor.unzipFile(archive, staging)) {
            // Unpacked archives are removed, so a later extractUberZips does not pick them up
            // again.
            Poco::File(archive).remove();
            removeQuietly(signatureOf(archive));
        }
    }
    // The previous packages stay until the loop is through, so an exception while unpacking leaves
    // them as they were. They must go before the rename, which needs the name free.
    FolderRemoval::removeIfPresent(packages);
    Poco::File(staging).renameTo(packages);
}

std::vector<Downloader::Delta> Downloader::offeredDeltas(std::shared_ptr<WebServiceClient>& client) {
    downloadReleaseData(client);
    return releaseData.deltas;
}

std::string Downloader::deltaFolder() const { return downloadRoot + platform::PATH_SEPARATOR + DELTA_DOWNLOAD_FOLDER; }

// The delta's files go into a folder of their own: the full packages are every
// file of the download folder whose name ends like a package, and a delta's
// names end so too.
std::string Downloader::downloadDelta(std::shared_ptr<WebServiceClient>& client, const Delta& delta) {
    // Reset before anything can throw, so a failed call does not report the bytes of an earlier
    // one.
    deltaBytes = 0;
    downloadReleaseData(client);
    if (packagesVersion.empty()) throw std::runtime_error(DELTA_WITHOUT_VERSION);
    // Called only for its exception when the statement names another connector version. The result
    // is packagesVersion itself, and the empty path is never read because that is not empty here.
    expectedPackagesVersion("");
    // Exactly two are needed, as the code after the loop reads files[1] and files[2].
    if (delta.packageUrls.size() != 2) throw std::runtime_error(DELTA_PACKAGE_NAMES + std::to_string(delta.packageUrls.size()));
    createDownloadRoot();
    const std::string folder = deltaFolder();
    FolderRemoval::removeIfPresent(folder);
    TemporarySpace::createOwnerOnlyFolder(folder);

    std::vector<std::string> urls = delta.packageUrls;
    // The manifest goes first: in the loop an empty files list means "this is the manifest", and
    // files[0] is the path returned.
    urls.insert(urls.begin(), delta.manifestUrl);
    std::vector<std::string> files;
    for (const auto& url : urls) {
        const std::string fileName = checkedName(afterLastSlash(url));
        const std::string target = folder + platform::PATH_SEPARATOR + fileName;
        for (const auto& earlier : files) {
            // Two URLs can differ and still end in the same name; the second download would
            // overwrite a file that has already been verified.
            if (earlier == target) throw std::runtime_error(DELTA_SAME_NAME + fileName);
        }
        // The statement gives the manifest's size: one past its limit is not even
        // fetched.
        const ReleaseStatement::File* stated = statement ? statement->file(fileName) : nullptr;
        if (files.empty() && stated != nullptr && stated->size > DELTA_MANIFEST_MOST_BYTES) {
            throw std::runtime_error(DELTA_MANIFEST_TOO_LARGE + std::to_string(DELTA_MANIFEST_MOST_BYTES) + " bytes");
        }
        WebServiceClient::WebServiceResponse response;
        fetchArchive(client, url, target, response);
        throwUnlessOk(response);
        fetchSignature(client, url, target);
        deltaBytes += Poco::File(target).getSize();
        // A manifest past its limit is refused before its signature is checked,
        // which would take all of it into memory.
        if (files.empty() && Poco::File(target).getSize() > DELTA_MANIFEST_MOST_BYTES) {
            throw std::runtime_error(DELTA_MANIFEST_TOO_LARGE + std::to_string(DELTA_MANIFEST_MOST_BYTES) + " bytes");
        }
        if (Poco::File(signatureOf(target)).exists()) deltaBytes += Poco::File(signatureOf(target)).getSize();
        // Each file is verified before the next is fetched, so a refusal saves the remaining
        // downloads.
        verifyOrDiscard(target, fileName, packagesVersion, delta.from);
        files.push_back(target);
    }
    // The packages must be the two a full release holds, by their endings.
    const std::string platformPackageEnding = std::string(platform::PLATFORM_TAG) + ".zip";
    // The packages may come in either order. If files[1] is the common one, this is false and
    // files[2] is taken as the platform package.
    const bool platformFirst = endsWith(files[1], platformPackageEnding);
    const std::string& platformPackage = platformFirst ? files[1] : files[2];
    const std::string& commonPackage = platformFirst ? files[2] : files[1];
    // Two packages of the same kind fail here: with two common ones, files[2] is taken for the
    // platform package and lacks its ending.
    if (!endsWith(platformPackage, platformPackageEnding) || !endsWith(commonPackage, COMMON_PACKAGE_ENDING)) {
        throw std::runtime_error(DELTA_PACKAGE_NAMES + afterLastSlash(files[1]) + ", " + afterLastSlash(files[2]));
    }
    // The common package is always unpacked first, whatever order the release data gave.
    unpackPackages({commonPackage, platformPackage});
    // unpackPackages removes only the package archives, so the manifest is still in the delta
    // folder.
    return files[0];
}

std::string Downloader::downloadInstaller(std::shared_ptr<WebServiceClient>& client, bool useDownloadRoot) {
    downloadReleaseData(client);
    std::string target = downloadRoot;
    if (!useDownloadRoot) {
        const std::size_t separator = downloadRoot.rfind(platform::PATH_SEPARATOR);
        const std::string parent = separator == std::string::npos ? "" : downloadRoot.substr(0, separator + 1);
        target = parent + checkedName(VERSION_FOLDER_PREFIX + releaseData.latestVersion);
    }
    TemporarySpace::createOwnerOnlyFolder(target);

    const std::string& url = releaseData.installerUrl;
    const std::size_t dot = url.rfind('.');
    const std::string archiveUrl = (dot == std::string::npos ? url : url.substr(0, dot)) + ".zip";
    const std::string fileName = checkedName(afterLastSlash(archiveUrl));
    const std::string archive = target + platform::PATH_SEPARATOR + fileName;
    // An archive already in the target folder comes before a handed-over one, and that before a
    // download.
    if (!Poco::File(archive).exists()) {
        const std::string handedOver = handedOverArchive(fileName);
        // Returned from the folder where it lies, without a copy; handedOverArchive has already
        // verified it.
        if (!handedOver.empty()) return handedOver;
        VciLog::writeToLog(START_INSTALLER_FETCH);
        WebServiceClient::WebServiceResponse response;
        fetchArchive(client, archiveUrl, archive, response);
        VciLog::writeToLog(FINISHED_INSTALLER_FETCH);
        throwUnlessOk(response);
        fetchSignature(client, archiveUrl, archive);
    } else if (!Poco::File(signatureOf(archive)).exists()) {
        // The archive is kept and only its missing signature is fetched, which saves repeating the
        // large download.
        fetchSignature(client, archiveUrl, archive);
    }
    // An archive found on disk is checked like a fresh one: anyone who could
    // place it there would otherwise choose the installer that runs next.
    verifyOrDiscard(archive, fileName, releaseData.latestVersion);
    // The installer a hand-over starts checks the statement again rather than
    // fetching it twice.
    if (!useDownloadRoot && statement) {
        // Reached only once the archive has passed its check. The file names are those
        // handedOverStatement looks for, so the next installer finds the pair beside the archive.
        const std::string json = target + platform::PATH_SEPARATOR + RELEASE_STATEMENT_FILE;
        DiskSync::replaceFile(json, statement->json);
        DiskSync::replaceFile(signatureOf(json), statement->signature);
    }
    return archive;
}

// The folder belongs to the run this installer was handed over from, so a
// refused archive there is left alone: it is no download of this run.
std::string Downloader::handedOverArchive(const std::string& fileName) const {
    if (handedOverFolder.empty()) return {};
    const std::string archive = handedOverFolder + platform::PATH_SEPARATOR + fileName;
    try {
        Poco::File file(archive);
        // A folder of that name counts as nothing handed over, so the caller downloads.
        if (!file.exists() || !file.isFile()) return {};
        // This run did not download the file, so there is no digest for it and the verifier reads
        // it from disk.
        verifier.verify(archive, signatureOf(archive), fileName, releaseData.latestVersion);
    } catch (const std::exception& e) {
        VciLog::writeToLog(HANDED_OVER_ARCHIVE_REFUSED + archive + ": " + e.what());
        return {};
    }
    VciLog::writeToLog(HANDED_OVER_ARCHIVE_USED + archive);
    return archive;
}

}  // namespace vci
