/*
 * Signs files with a fresh Ed25519 key in the text format of minisign. The constructor makes the
 * key pair and a random key id, which goes into both the public key and each signature so that a
 * verifier can match them. signFile() reads a file, has signature() build the text around two raw
 * signatures from sign(), and writes it out.
 */
#include "vci/testsupport/TestSigner.h"

#include <sstream>
#include <stdexcept>

#include <openssl/rand.h>

#include <Poco/Base64Encoder.h>

#include "vci/constants/InstallationNames.h"
#include "vci/testsupport/Files.h"

namespace vci::testsupport {

namespace {

constexpr std::size_t KEY_ID_SIZE = 8;
constexpr std::size_t PUBLIC_KEY_SIZE = 32;

// Line length 0 turns off line breaks, as the format wants each value on one line. Closing the
// encoder writes the last group and its padding, so it must come before the text is taken.
std::string base64(const std::string& bytes) {
    std::ostringstream text;
    Poco::Base64Encoder encoder(text);
    encoder.rdbuf()->setLineLength(0);
    encoder << bytes;
    encoder.close();
    return text.str();
}

// Returns the 64 raw bytes, not hex, since they are signed as they are.
std::string blake2b512(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_blake2b512(), nullptr) != 1) {
        throw std::runtime_error("cannot hash for a test signature");
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace

TestSigner::TestSigner() {
    key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    unsigned char id[KEY_ID_SIZE];
    unsigned char raw[PUBLIC_KEY_SIZE];
    std::size_t rawSize = sizeof raw;
    // rawSize goes in as the room in the buffer and comes back as the length written.
    if (!key || RAND_bytes(id, sizeof id) != 1 || EVP_PKEY_get_raw_public_key(key.get(), raw, &rawSize) != 1 ||
        rawSize != sizeof raw) {
        throw std::runtime_error("cannot make a test signing key");
    }
    keyId.assign(reinterpret_cast<const char*>(id), sizeof id);
    // Two letters, 8 bytes of id and 32 of key make 42 bytes, or 56 base64 characters.
    publicKey = base64("Ed" + keyId + std::string(reinterpret_cast<const char*>(raw), rawSize));
}

std::string TestSigner::publicKeyFile() const { return "untrusted comment: test public key\n" + publicKey + "\n"; }

std::string TestSigner::sign(const std::string& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    // No digest is named because Ed25519 hashes internally, which is also why the message is
    // signed in one call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        throw std::runtime_error("cannot make a test signature");
    }
    return std::string(reinterpret_cast<const char*>(signature), length);
}

std::string TestSigner::signature(const std::string& bytes, const std::string& trustedComment,
                                  Algorithm algorithm) const {
    const bool prehashed = algorithm == Algorithm::Prehashed;
    // The letters "ED" or "Ed" below tell the verifier whether the hash or the content itself was
    // signed, so both must follow the same flag.
    const std::string fileSignature = sign(prehashed ? blake2b512(bytes) : bytes);
    // Covers the raw 64-byte signature plus the trusted comment, so changing the comment alone
    // breaks verification.
    const std::string globalSignature = sign(fileSignature + trustedComment);
    return "untrusted comment: signature from a test key\n" + base64((prehashed ? "ED" : "Ed") + keyId + fileSignature) +
           "\ntrusted comment: " + trustedComment + "\n" + base64(globalSignature) + "\n";
}

// Without a signature path the file's own path plus the suffix is used. An existing file must be
// given; the path written to is returned.
std::string TestSigner::signFile(const std::filesystem::path& file, const std::string& trustedComment,
                                 Algorithm algorithm, std::filesystem::path signatureFile) const {
    if (signatureFile.empty()) signatureFile = file.string() + vci::SIGNATURE_SUFFIX;
    if (!std::filesystem::is_regular_file(file)) throw std::runtime_error("no file to sign: " + file.string());
    writeFile(signatureFile, signature(readFile(file), trustedComment, algorithm));
    return signatureFile.string();
}

}  // namespace vci::testsupport
