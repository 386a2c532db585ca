#include "vci/DownloaderFactory.h"

#include <utility>

#include "install/InstallSteps.h"
#include "vci/ConnectorVersionFormat.h"
#include "vci/RunSession.h"
#include "vci/SignatureVerifier.h"

namespace vci {

namespace {

DownloaderFactory::Maker& replacement() {
    static DownloaderFactory::Maker maker;
    return maker;
}

std::unique_ptr<Downloader> makeVerifiedDownloader(Properties& properties) {
    auto downloader = std::make_unique<Downloader>(properties.getDownloadLocation());
    const std::string packagesVersion =
        properties.isDownloadOnlyWorkflow() ? std::string()
                                            : ConnectorVersionFormat::toString(properties.getConnectorVersion());
    downloader->setSignatureCheck(SignatureVerifier(properties.getReleasePublicKey()), packagesVersion);
    // The record of accepted serials lies in the installation root, so that every
    // later installer there, and one installed anew into it, keeps to it.
    downloader->setStatementCheck(SignatureVerifier(properties.getReleaseStatementKey()), properties.getInstallRoot());
    downloader->offerHandedOverStatement(installsteps::handedOverArchiveFolder());
    return downloader;
}

}  // namespace

std::unique_ptr<Downloader> DownloaderFactory::make(Properties& properties) {
    std::unique_ptr<Downloader> downloader = replacement() ? replacement()(properties) : makeVerifiedDownloader(properties);
    downloader->shareReleaseData(RunSession::releaseData());
    return downloader;
}

DownloaderFactory::Maker DownloaderFactory::replace(Maker maker) {
    return std::exchange(replacement(), std::move(maker));
}

}  // namespace vci
