#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include "vci/Downloader.h"
#include "vci/SignatureVerifier.h"
#include "vci/testsupport/Archives.h"
#include "vci/constants/InstallationNames.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/ReleaseServiceProcess.h"
#include "vci/testsupport/ReleaseStatements.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"
#include "vci/testsupport/TestSigner.h"
#include "vci/testsupport/TextSearch.h"

using vci::testsupport::ReleaseServiceProcess;
using vci::testsupport::ScopedEnvironmentVariable;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::TestSigner;
using vci::testsupport::countOf;
using vci::testsupport::readFile;
using vci::testsupport::writeFile;
using vci::testsupport::writeZip;

// Release key pairs made for one test, each under a name of its own, and
// signatures made with them in the form the release packaging writes.
class SigningKeys {
public:
    // The base64 line of the public key, the form the build-time property holds.
    std::string publicKey(const std::string& name = "release") { return signers[name].publicKeyLine(); }

    // Writes file + ".minisig" with the trusted comment naming signedName (the
    // file's own name when empty) and version.
    // With from, the comment is a delta's, naming that earlier version too.
    void sign(const std::string& file, const std::string& version, const std::string& name = "release",
              const std::string& signedName = "", const std::string& from = "") {
        const std::string fileName = signedName.empty() ? Poco::Path(file).getFileName() : signedName;
        const std::string comment = from.empty() ? vci::SignatureVerifier::trustedComment(fileName, version)
                                                 : vci::SignatureVerifier::deltaTrustedComment(fileName, version, from);
        signers[name].signFile(file, comment, TestSigner::Algorithm::Prehashed,
                               file + vci::SIGNATURE_SUFFIX);
    }

    // Writes the signed statement of every release folder of the releases
    // folder as the packaging writes it, listing the files as they are now.
    void stateReleases(const std::string& releases, const std::string& connectorVersion = "1.2.9.0",
                       vci::testsupport::StatementFields fields = {}, const std::string& name = "release") {
        fields.connectorVersion = connectorVersion;
        for (Poco::DirectoryIterator it(releases), end; it != end; ++it) {
            if (it->isDirectory()) vci::testsupport::writeReleaseStatement(it.path().toString(), signers[name], fields);
        }
    }

private:
    std::map<std::string, TestSigner> signers;
};

// Opens the Downloader's protected parts to the tests.
class InspectableDownloader : public vci::Downloader {
public:
    using vci::Downloader::Downloader;
    using vci::Downloader::parseReleaseDataResponse;
    const ReleaseData& data() const { return releaseData; }
};
