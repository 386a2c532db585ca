/*
 * Checks an archive against a separate signature file: an Ed25519 signature must cover the
 * archive's content or its BLAKE2b-512 digest, and a second one must cover the first together with
 * a comment naming the file and version. The shorter verify overloads and verifyDelta meet in the
 * last overload, which parses the key and the signature file, obtains the message, checks both
 * signatures and then compares the comment's fields. ArchiveDigest computes the same digest piece
 * by piece, so a caller can hand it in and spare a second reading of the archive. The checks
 * report failure by throwing SignatureException.
 */
#include "vci/SignatureVerifier.h"

#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include <openssl/evp.h>

#include <Poco/Base64Decoder.h>
#include <Poco/Exception.h>

#include "vci/FileStreams.h"

namespace vci {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr const char* NO_KEY = "no signing key is configured";
constexpr const char* BAD_KEY = "the configured signing key is malformed";
constexpr const char* NO_SIGNATURE = "the signature file is missing or unreadable";
constexpr const char* BAD_SIGNATURE_FILE = "the signature file is malformed";
constexpr const char* OTHER_KEY = "the signature was made with another key";
constexpr const char* FILE_MISMATCH = "the signature does not match the file";
constexpr const char* COMMENT_MISMATCH = "the trusted comment is not signed by the key";
constexpr const char* UNREADABLE_ARCHIVE = "the file cannot be read";

constexpr const char* UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr const char* TRUSTED_PREFIX = "trusted comment: ";
constexpr const char* FILE_FIELD = "file";
constexpr const char* VERSION_FIELD = "version";
constexpr const char* FROM_FIELD = "from";
// Decoded, a key is 2 + 8 + 32 = 42 bytes and a file signature 2 + 8 + 64 = 74, both starting with
// algorithm and key id.
constexpr std::size_t ALGORITHM_SIZE = 2;
constexpr std::size_t KEY_ID_SIZE = 8;
constexpr std::size_t PUBLIC_KEY_SIZE = 32;
constexpr std::size_t SIGNATURE_SIZE = 64;
// Signature files are four short lines; anything much larger is not one.
constexpr std::streamoff MAX_SIGNATURE_FILE_SIZE = 4096;

// The decoder throws from inside its stream buffer on malformed text, but get() swallows that and
// sets badbit. Without the check after the loop, broken input would pass for text that simply
// ended there.
Bytes decodeBase64(const std::string& text) {
    std::istringstream input(text);
    Poco::Base64Decoder decoder(input);
    Bytes bytes;
    char c;
    while (decoder.get(c)) bytes.push_back(static_cast<unsigned char>(c));
    if (decoder.bad()) throw Poco::DataFormatException("base64");
    return bytes;
}

// The second line of the file yields algorithm, keyId and fileSignature, the third the comment
// without its prefix, the fourth globalSignature. Nothing in here has been verified yet.
struct Signature {
    std::string algorithm;
    Bytes keyId;
    Bytes fileSignature;
    std::string trustedComment;
    Bytes globalSignature;
};

struct PublicKey {
    Bytes keyId;
    Bytes key;
};

// Malformed base64, a wrong length and a wrong algorithm all end in the same BAD_KEY. The key is
// marked "Ed" whichever of the two signature forms it is used with.
PublicKey parsePublicKey(const std::string& line) {
    Bytes raw;
    try {
        raw = decodeBase64(line);
    } catch (const Poco::Exception&) {
        throw SignatureException(BAD_KEY);
    }
    if (raw.size() != ALGORITHM_SIZE + KEY_ID_SIZE + PUBLIC_KEY_SIZE || raw[0] != 'E' || raw[1] != 'd') {
        throw SignatureException(BAD_KEY);
    }
    return {Bytes(raw.begin() + ALGORITHM_SIZE, raw.begin() + ALGORITHM_SIZE + KEY_ID_SIZE),
            Bytes(raw.begin() + ALGORITHM_SIZE + KEY_ID_SIZE, raw.end())};
}

Signature readSignature(const std::string& path) {
    std::ifstream input;
    FileStreams::openForReading(input, path, std::ios::binary | std::ios::ate);
    if (!input) throw SignatureException(NO_SIGNATURE);
    // The stream was opened at its end, so tellg() is the file size: 4096 bytes pass, 4097 do not.
    // Reading starts only after the seek back.
    if (input.tellg() > MAX_SIGNATURE_FILE_SIZE) throw SignatureException(BAD_SIGNATURE_FILE);
    input.seekg(0);

    std::vector<std::string> lines;
    std::string line;
    // Reading stops after four lines, so later ones are ignored. The carriage return of a Windows
    // line end must go: left on the third line, it would join the signed comment and the value of
    // its last field, and both checks would fail.
    while (lines.size() < 4 && std::getline(input, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (lines.size() != 4 || lines[0].rfind(UNTRUSTED_PREFIX, 0) != 0 || lines[2].rfind(TRUSTED_PREFIX, 0) != 0) {
        throw SignatureException(BAD_SIGNATURE_FILE);
    }
    Bytes raw, global;
    try {
        raw = decodeBase64(lines[1]);
        global = decodeBase64(lines[3]);
    } catch (const Poco::Exception&) {
        throw SignatureException(BAD_SIGNATURE_FILE);
    }
    if (raw.size() != ALGORITHM_SIZE + KEY_ID_SIZE + SIGNATURE_SIZE || global.size() != SIGNATURE_SIZE) {
        throw SignatureException(BAD_SIGNATURE_FILE);
    }
    Signature signature;
    signature.algorithm.assign(raw.begin(), raw.begin() + ALGORITHM_SIZE);
    // "Ed" signs the file's content and "ED" its digest; verify picks the message by this text, so
    // no third value may get through.
    if (signature.algorithm != "Ed" && signature.algorithm != "ED") throw SignatureException(BAD_SIGNATURE_FILE);
    signature.keyId.assign(raw.begin() + ALGORITHM_SIZE, raw.begin() + ALGORITHM_SIZE + KEY_ID_SIZE);
    signature.fileSignature.assign(raw.begin() + ALGORITHM_SIZE + KEY_ID_SIZE, raw.end());
    signature.trustedComment = lines[2].substr(std::string(TRUSTED_PREFIX).size());
    signature.globalSignature = std::move(global);
    return signature;
}

// Ed25519 does its own hashing, so no digest type is named and the message goes in as one piece,
// never in updates. A failed setup returns false like a mismatch. EVP_DigestVerify can return
// negative values on errors, hence the comparison with 1.
bool ed25519Verify(const Bytes& key, const Bytes& signature, const unsigned char* message, std::size_t length) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!publicKey || !context) return false;
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message, length) == 1;
}

// The prehashed form signs the BLAKE2b-512 digest, so the file is streamed once.
Bytes blake2bOfFile(std::ifstream& input) {
    ArchiveDigest digest;
    std::vector<char> buffer(256 * 1024);
    while (input) {
        input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and fails, yet its bytes count: a 300 KiB file
        // gives 256 KiB, then 44 KiB. The loop ends on errors too, which bad() tells from the end
        // of the file.
        if (input.gcount() > 0) digest.update(buffer.data(), static_cast<std::size_t>(input.gcount()));
    }
    if (input.bad()) throw SignatureException(UNREADABLE_ARCHIVE);
    return digest.value();
}

// Splits at tabs, then at the first colon, so "file:a:b" gives "file" the value "a:b". Pieces
// without a colon are dropped, and of two fields with one name the first is kept.
std::map<std::string, std::string> commentFields(const std::string& comment) {
    std::map<std::string, std::string> fields;
    std::istringstream input(comment);
    std::string field;
    while (std::getline(input, field, '\t')) {
        const std::size_t colon = field.find(':');
        if (colon != std::string::npos) fields.emplace(field.substr(0, colon), field.substr(colon + 1));
    }
    return fields;
}

void requireField(const std::map<std::string, std::string>& fields, const std::string& name,
                  const std::string& expected) {
    const auto found = fields.find(name);
    const std::string actual = found == fields.end() ? std::string("(none)") : found->second;
    // A missing field fails even if the expected text happens to be "(none)", the word shown for
    // it in the message.
    if (found == fields.end() || actual != expected) {
        throw SignatureException("the signature is for " + name + " " + actual + ", not " + expected);
    }
}

}  // namespace

// Holds the running hash. Any OpenSSL failure, even in setting up, is thrown as
// UNREADABLE_ARCHIVE.
class ArchiveDigest::State {
public:
    State() : context(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!context) throw SignatureException(UNREADABLE_ARCHIVE);
        restart();
    }
    void restart() {
        if (EVP_DigestInit_ex(context.get(), EVP_blake2b512(), nullptr) != 1) throw SignatureException(UNREADABLE_ARCHIVE);
    }
    void update(const char* data, std::size_t size) {
        if (EVP_DigestUpdate(context.get(), data, size) != 1) throw SignatureException(UNREADABLE_ARCHIVE);
    }
    Bytes value() const {
        // Finishing a context ends it, so a copy is finished instead: value() can be asked midway
        // and update() can still follow. The buffer is then cut to the 64 bytes BLAKE2b-512
        // yields.
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> copy(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        if (!copy || EVP_MD_CTX_copy_ex(copy.get(), context.get()) != 1) throw SignatureException(UNREADABLE_ARCHIVE);
        Bytes digest(EVP_MAX_MD_SIZE);
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(copy.get(), digest.data(), &length) != 1) throw SignatureException(UNREADABLE_ARCHIVE);
        digest.resize(length);
        return digest;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context;
};

ArchiveDigest::ArchiveDigest() : state(std::make_unique<State>()) {}
ArchiveDigest::~ArchiveDigest() = default;
void ArchiveDigest::restart() { state->restart(); }
void ArchiveDigest::update(const char* data, std::size_t size) { state->update(data, size); }
std::vector<unsigned char> ArchiveDigest::value() const { return state->value(); }

SignatureVerifier::SignatureVerifier(std::string key) : publicKey(std::move(key)) {}

// Builds the text that verify later takes apart, such as "file:app.zip", a tab and "version:1.2".
// The names must stay equal to FILE_FIELD and VERSION_FIELD, and no value may hold a tab, which
// commentFields takes as a separator.
std::string SignatureVerifier::trustedComment(const std::string& fileName, const std::string& version) {
    return "file:" + fileName + "\tversion:" + version;
}

std::string SignatureVerifier::deltaTrustedComment(const std::string& fileName, const std::string& version,
                                                   const std::string& from) {
    return trustedComment(fileName, version) + "\t" + FROM_FIELD + ":" + from;
}

std::string SignatureVerifier::signedVersion(const std::string& signaturePath) {
    return signedField(signaturePath, VERSION_FIELD);
}

// Checks no signature: the value is merely what the file claims until verify has succeeded. An
// unreadable or malformed file, a missing field and an empty one all give an empty string.
std::string SignatureVerifier::signedField(const std::string& signaturePath, const std::string& field) {
    try {
        const auto fields = commentFields(readSignature(signaturePath).trustedComment);
        const auto found = fields.find(field);
        return found == fields.end() ? std::string() : found->second;
    } catch (const SignatureException&) {
        return "";
    }
}

void SignatureVerifier::verify(const std::string& archivePath, const std::string& signaturePath,
                               const std::string& expectedFileName, const std::string& expectedVersion) const {
    verify(archivePath, nullptr, signaturePath, expectedFileName, expectedVersion, "");
}

void SignatureVerifier::verify(const std::string& archivePath, const std::vector<unsigned char>& arrivedDigest,
                               const std::string& signaturePath, const std::string& expectedFileName,
                               const std::string& expectedVersion) const {
    verify(archivePath, &arrivedDigest, signaturePath, expectedFileName, expectedVersion, "");
}

void SignatureVerifier::verifyDelta(const std::string& archivePath, const std::vector<unsigned char>* arrivedDigest,
                                    const std::string& signaturePath, const std::string& expectedFileName,
                                    const std::string& expectedVersion, const std::string& expectedFrom) const {
    // The overload called below takes an empty expectedFrom to mean a full archive, so passing one
    // on would check for the wrong kind.
    if (expectedFrom.empty()) throw SignatureException("no earlier version to check a delta signature against");
    verify(archivePath, arrivedDigest, signaturePath, expectedFileName, expectedVersion, expectedFrom);
}

void SignatureVerifier::verify(const std::string& archivePath, const std::vector<unsigned char>* arrivedDigest,
                               const std::string& signaturePath, const std::string& expectedFileName,
                               const std::string& expectedVersion, const std::string& expectedFrom) const {
    if (!hasKey()) throw SignatureException(NO_KEY);
    const PublicKey key = parsePublicKey(publicKey);
    const Signature signature = readSignature(signaturePath);
    // Compared before the archive is read, so a signature by another key gets its own message
    // instead of FILE_MISMATCH.
    if (signature.keyId != key.keyId) throw SignatureException(OTHER_KEY);

    Bytes message;
    // With a digest handed in, the archive is not opened here, so the digest must be the
    // BLAKE2b-512 of that very file. For an "Ed" signature it is of no use and is passed over.
    if (signature.algorithm == "ED" && arrivedDigest != nullptr) {
        message = *arrivedDigest;
    } else if (signature.algorithm == "ED") {
        std::ifstream archive;
        FileStreams::openForReading(archive, archivePath, std::ios::binary);
        if (!archive) throw SignatureException(UNREADABLE_ARCHIVE);
        message = blake2bOfFile(archive);
    } else {
        // The legacy form signs the content itself, which is read whole.
        std::ifstream archive;
        FileStreams::openForReading(archive, archivePath, std::ios::binary);
        if (!archive) throw SignatureException(UNREADABLE_ARCHIVE);
        message.assign(std::istreambuf_iterator<char>(archive), std::istreambuf_iterator<char>());
        if (archive.bad()) throw SignatureException(UNREADABLE_ARCHIVE);
    }
    if (!ed25519Verify(key.key, signature.fileSignature, message.data(), message.size())) {
        throw SignatureException(FILE_MISMATCH);
    }

    // The second signature covers the 64 bytes of the first followed by the comment, which ties
    // the comment to this file: one taken from another signature file fails here.
    Bytes signedComment(signature.fileSignature);
    signedComment.insert(signedComment.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    if (!ed25519Verify(key.key, signature.globalSignature, signedComment.data(), signedComment.size())) {
        throw SignatureException(COMMENT_MISMATCH);
    }

    // The fields mean something only now that the comment's signature has matched; this must stay
    // below that check.
    const auto fields = commentFields(signature.trustedComment);
    requireField(fields, FILE_FIELD, expectedFileName);
    requireField(fields, VERSION_FIELD, expectedVersion);
    // A full archive's signature names no earlier version; a delta's must name the one expected.
    if (expectedFrom.empty()) {
        // Presence alone decides, so a "from" field with an empty value is refused too.
        if (fields.count(FROM_FIELD) != 0) {
            throw SignatureException("the signature is for a delta from " + fields.at(FROM_FIELD) + ", not a full archive");
        }
    } else {
        requireField(fields, FROM_FIELD, expectedFrom);
    }
}

}  // namespace vci
