#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "vci/testsupport/TestSigner.h"

namespace vci::testsupport {

// What a test's release statement says beyond its files; the defaults are those
// of a fresh statement of the channel an installer without WS_ENV and WS_REL has.
struct StatementFields {
    std::string environment = "production";
    std::string release = "current";
    std::uint64_t serial = 1;
    std::int64_t signedAt = static_cast<std::int64_t>(std::time(nullptr));
    std::int64_t validFor = 7 * 24 * 3600;  // expiresAt is signedAt plus this
    std::string installerVersion;           // the folder's name when empty
    std::string connectorVersion;
};

// Writes folder/release-statement.json in the form the release packaging writes,
// listing every other file of the folder with its size and SHA-256, and signs it
// into release-statement.json.minisig with the signer.
void writeReleaseStatement(const std::string& folder, const TestSigner& signer, const StatementFields& fields);

}  // namespace vci::testsupport
