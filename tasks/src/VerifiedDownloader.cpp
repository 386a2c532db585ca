/*
 * Builds a Downloader for the run's download location and attaches the signature check, with
 * release key and packages version, before returning it, so that callers of this function do not
 * receive one without the check.
 */
#include "VerifiedDownloader.h"

#include "vci/ConnectorVersionFormat.h"
#include "vci/SignatureVerifier.h"

namespace vci {

Downloader makeVerifiedDownloader(Properties& properties) {
    Downloader downloader(properties.getDownloadLocation());
    const std::string packagesVersion =
        properties.isDownloadOnlyWorkflow() ? std::string()
                                            : ConnectorVersionFormat::toString(properties.getConnectorVersion());
    downloader.setSignatureCheck(SignatureVerifier(properties.getReleasePublicKey()), packagesVersion);
    return downloader;
}

}  // namespace vci
