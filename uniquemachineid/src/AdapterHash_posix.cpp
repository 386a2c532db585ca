#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "MachineIdentifierParts.h"

namespace vespraconnector {
namespace uniquemachineid {

namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string lastErrorCode() {
    return std::to_string(ERR_get_error());
}

}  // namespace

Digest hashAdapterAddresses(const AddressList& addresses) {
    Digest digest{};
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    // Without a hash facility the identifier degrades to the all-zero digest's
    // text rather than failing: callers still get a value.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return digest;
    }
    for (const AdapterAddress& address : addresses) {
        if (EVP_DigestUpdate(context.get(), address.data(), address.size()) != 1) {
            throw std::runtime_error(HASH_DATA_FAILED + lastErrorCode());
        }
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), value, &length) != 1) {
        throw std::runtime_error(HASH_VALUE_FAILED + lastErrorCode());
    }
    // A shorter value would sit right-aligned in the zeroed digest.
    length = std::min<unsigned int>(length, digest.size());
    std::copy_n(value, length, digest.end() - length);
    return digest;
}

}  // namespace uniquemachineid
}  // namespace vespraconnector
