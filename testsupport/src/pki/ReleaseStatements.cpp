/*
 * Describes the files of a release folder in a JSON statement and has it signed. The folder's
 * regular files are read and listed with size and SHA-256, the channel, serial, validity and
 * versions are added from the given fields, and the text is written into the same folder. The
 * signer then reads it back from disk, so writing has to come before signing.
 */
#include "vci/testsupport/ReleaseStatements.h"

#include <filesystem>
#include <stdexcept>

#include <openssl/evp.h>

#include "vci/constants/InstallationNames.h"
#include "vci/testsupport/Files.h"

namespace vci::testsupport {

namespace {

// Each byte becomes two lower-case digits, high half first: 0xAF gives "af", and a whole SHA-256
// gives 64 characters.
std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("cannot hash for a test statement");
    }
    static const char* const HEX = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += HEX[digest[i] >> 4];
        text += HEX[digest[i] & 0xf];
    }
    return text;
}

// Takes seconds since 1970 and gives UTC whatever the local time zone; 0 becomes
// "1970-01-01T00:00:00Z".
std::string utc(std::int64_t seconds) {
    const std::time_t moment = static_cast<std::time_t>(seconds);
    std::tm parts{};
#ifdef _WIN32
    // The Windows function takes its two arguments in the opposite order to the POSIX one.
    gmtime_s(&parts, &moment);
#else
    gmtime_r(&moment, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace

void writeReleaseStatement(const std::string& folder, const TestSigner& signer, const StatementFields& fields) {
    const std::string statement = RELEASE_STATEMENT_FILE;
    // Without a given version the folder's last name serves, so "releases/1.2.3" gives "1.2.3". A
    // trailing slash would leave it empty.
    const std::string installerVersion =
        fields.installerVersion.empty() ? std::filesystem::path(folder).filename().string() : fields.installerVersion;
    std::string files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The statement cannot contain its own hash, and its signature is made afterwards.
        // Skipping both also lets a folder be described again.
        if (!entry.is_regular_file() || name == statement || name == statement + SIGNATURE_SUFFIX) continue;
        const std::string bytes = readFile(entry.path());
        files += std::string(files.empty() ? "" : ",\n") + "    {\"name\": \"" + name + "\", \"size\": " +
                 std::to_string(bytes.size()) + ", \"sha256\": \"" + sha256Hex(bytes) + "\"}";
    }
    const std::string json = "{\n  \"channel\": {\"environment\": \"" + fields.environment + "\", \"release\": \"" +
                             fields.release + "\"},\n  \"serial\": " + std::to_string(fields.serial) +
                             ",\n  \"signedAt\": \"" + utc(fields.signedAt) + "\",\n  \"expiresAt\": \"" +
                             utc(fields.signedAt + fields.validFor) + "\",\n  \"installerVersion\": \"" +
                             installerVersion + "\",\n  \"connectorVersion\": \"" + fields.connectorVersion +
                             "\",\n  \"files\": [\n" + files + "\n  ]\n}\n";
    const std::filesystem::path path = std::filesystem::path(folder) / statement;
    writeFile(path, json);
    // The trusted comment repeats version and serial from the JSON, separated by tabs, so both
    // must come from the same values.
    signer.signFile(path,
                    "file:" + statement + "\tversion:" + installerVersion + "\tserial:" + std::to_string(fields.serial));
}

}  // namespace vci::testsupport
