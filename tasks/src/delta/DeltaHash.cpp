/*
 * Feeds bytes into an OpenSSL SHA-256 context in pieces of any size and turns each OpenSSL failure
 * into an exception.
 */
#include "delta/DeltaHash.h"

#include <stdexcept>

namespace vci {

namespace {
constexpr const char* HASH_FAILED = "SHA-256 is not available";
}  // namespace

Sha256::Sha256() : context(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) throw std::runtime_error(HASH_FAILED);
}

void Sha256::update(const char* data, std::size_t size) {
    if (EVP_DigestUpdate(context.get(), data, size) != 1) throw std::runtime_error(HASH_FAILED);
}

// Ends the calculation, so it comes once, after the last update; a further hash needs a new
// object.
Sha256Digest Sha256::digest() {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
        throw std::runtime_error(HASH_FAILED);
    }
    return digest;
}

}  // namespace vci
