#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vci/CoreExport.h"

namespace vci {

class VCICORE_EXPORT SignatureException : public std::runtime_error {
public:
    explicit SignatureException(const std::string& reason) : std::runtime_error(reason) {}
};

// The BLAKE2b-512 digest that the prehashed signature form signs, computed over
// a file's bytes as they arrive, so that the check after a download reads no file.
class VCICORE_EXPORT ArchiveDigest {
public:
    ArchiveDigest();
    ~ArchiveDigest();
    ArchiveDigest(const ArchiveDigest&) = delete;
    ArchiveDigest& operator=(const ArchiveDigest&) = delete;

    // Forgets what came so far: the file starts over.
    void restart();
    void update(const char* data, std::size_t size);
    // The digest of what came since the last restart; more may follow.
    std::vector<unsigned char> value() const;

private:
    class State;
    std::unique_ptr<State> state;
};

// Checks a downloaded archive against its detached signature (minisign format:
// Ed25519, prehashed "ED" or legacy "Ed"), made with the maker's release key.
// The signature's trusted comment binds it to one file name and one release
// version, so a genuine archive of another release cannot be passed off as this one.
class VCICORE_EXPORT SignatureVerifier {
public:
    // publicKey: the base64 line of a minisign public key; empty when the build has none.
    explicit SignatureVerifier(std::string publicKey);

    bool hasKey() const { return !publicKey.empty(); }

    // Throws SignatureException with the reason unless the archive is signed by the
    // key and the trusted comment names expectedFileName and expectedVersion.
    void verify(const std::string& archivePath, const std::string& signaturePath, const std::string& expectedFileName,
                const std::string& expectedVersion) const;
    // The same for an archive whose ArchiveDigest was taken while it was written:
    // a prehashed signature is checked against that digest without reading the
    // archive; the legacy form, which signs the whole content, still reads it.
    void verify(const std::string& archivePath, const std::vector<unsigned char>& arrivedDigest,
                const std::string& signaturePath, const std::string& expectedFileName,
                const std::string& expectedVersion) const;

    // The same for a file of a delta update, whose trusted comment also names the
    // earlier version it applies to ("from"); a full archive's signature, which
    // names none, is refused here, as a delta's is refused by verify.
    void verifyDelta(const std::string& archivePath, const std::vector<unsigned char>* arrivedDigest,
                     const std::string& signaturePath, const std::string& expectedFileName,
                     const std::string& expectedVersion, const std::string& expectedFrom) const;

    // The version the trusted comment of a signature file names, for a check that
    // binds an archive only to its file name and takes the version as signed.
    // Taking it unchecked is safe only because verify then refuses a comment the
    // key did not sign. Empty when the file is no readable signature or names no
    // version; verify gives the reason.
    static std::string signedVersion(const std::string& signaturePath);
    // Any field of the trusted comment ("serial", say), on the same terms.
    static std::string signedField(const std::string& signaturePath, const std::string& field);

    // The trusted comment the release packaging writes: "file:<name>\tversion:<version>".
    static std::string trustedComment(const std::string& fileName, const std::string& version);
    // A delta file's: "file:<name>\tversion:<version>\tfrom:<earlier version>".
    static std::string deltaTrustedComment(const std::string& fileName, const std::string& version,
                                           const std::string& from);

private:
    void verify(const std::string& archivePath, const std::vector<unsigned char>* arrivedDigest,
                const std::string& signaturePath, const std::string& expectedFileName,
                const std::string& expectedVersion, const std::string& expectedFrom) const;

    std::string publicKey;
};

}  // namespace vci
