#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <openssl/evp.h>

namespace vci::testsupport {

// An Ed25519 release key made for one test, and detached signatures made with it
// in the file format the release packaging writes and the installer verifies:
// a public key line "Ed" + key id + key, and a four-line signature file (untrusted
// comment, "ED"/"Ed" + key id + signature, trusted comment, global signature
// over the signature and the trusted comment).
class TestSigner {
public:
    enum class Algorithm {
        Prehashed,  // "ED": signs the BLAKE2b-512 digest of the file
        Legacy,     // "Ed": signs the file's bytes themselves
    };

    TestSigner();

    // The base64 line of the public key, the form the build-time property holds.
    const std::string& publicKeyLine() const { return publicKey; }
    // The public key file: an untrusted comment line, then the key line.
    std::string publicKeyFile() const;

    // The text of a signature file for the bytes.
    std::string signature(const std::string& bytes, const std::string& trustedComment,
                          Algorithm algorithm = Algorithm::Prehashed) const;
    // Signs the file into signatureFile (the file's path + ".minisig" when empty);
    // gives the signature file's path.
    std::string signFile(const std::filesystem::path& file, const std::string& trustedComment,
                         Algorithm algorithm = Algorithm::Prehashed, std::filesystem::path signatureFile = {}) const;

private:
    std::string sign(const std::string& message) const;

    std::shared_ptr<EVP_PKEY> key;
    std::string keyId;
    std::string publicKey;
};

}  // namespace vci::testsupport
