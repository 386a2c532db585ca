#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "vci/SharedExport.h"
#include "vci/SignatureVerifier.h"

namespace vci {

// A release statement that was refused; what() is the log line, naming the rule
// that failed (the texts in LogTexts.h).
class VCISHARED_EXPORT StatementRefused : public std::runtime_error {
public:
    StatementRefused(const std::string& rule, const std::string& detail);
};

// The signed statement of one release (release-statement.json beside its files):
// the channel it is for, a serial that only grows, when it was signed and until
// when it holds, both versions, and every file an installer may fetch with its
// size and SHA-256. It binds the service's unsigned answer to one release, so that
// a network in between can neither replay an old answer forever, nor offer an
// older release, nor mix the files of two.
struct VCISHARED_EXPORT ReleaseStatement {
    struct File {
        std::string name;
        std::uint64_t size = 0;
        std::string sha256;  // 64 lowercase hex digits
    };

    // A statement is a few kilobytes; anything much larger is none.
    static constexpr std::size_t MAX_BYTES = 1024 * 1024;
    static constexpr std::size_t MAX_SIGNATURE_BYTES = 4096;
    // Clocks of the signing machine and of the user's are allowed to differ this much.
    static constexpr std::int64_t CLOCK_TOLERANCE_SECONDS = 3600;

    std::string environment;
    std::string release;
    std::uint64_t serial = 0;
    std::int64_t signedAt = 0;   // seconds since 1970 UTC
    std::int64_t expiresAt = 0;
    std::string installerVersion;
    std::string connectorVersion;
    std::vector<File> files;

    // The accepted texts, passed on to the installer a hand-over starts.
    std::string json;
    std::string signature;

    std::string channel() const { return environment + "/" + release; }
    const File* file(const std::string& name) const;

    // Throws StatementRefused (STATEMENT_MALFORMED) for text that is no statement:
    // not JSON, a field missing or of the wrong kind, a time, size or hash
    // that does not read, a file named twice or with a path.
    static ReleaseStatement parse(const std::string& json);
    // "2026-12-31T03:00:00Z" as seconds since 1970; throws std::invalid_argument.
    static std::int64_t parseTime(const std::string& text);
    static std::string formatTime(std::int64_t seconds);
};

// What the statement must agree with: the installer's own channel and clock,
// the release data's version and files, and the serial accepted before.
struct VCISHARED_EXPORT StatementExpectations {
    std::string environment;
    std::string release;
    std::string installerVersion;
    std::vector<std::string> fileNames;
    std::int64_t now = 0;
    std::uint64_t lowestSerial = 0;
};

// Checks the signature over json (with the trusted comment naming the statement's
// file, its installer version and serial), then every rule; throws
// StatementRefused naming the first that fails. signaturePath holds the signature
// text; json is read from jsonPath.
VCISHARED_EXPORT ReleaseStatement acceptStatement(const std::string& jsonPath, const std::string& signaturePath,
                                                  const SignatureVerifier& verifier,
                                                  const StatementExpectations& expected);

}  // namespace vci
