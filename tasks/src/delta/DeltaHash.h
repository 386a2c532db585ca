#pragma once

#include <cstddef>
#include <memory>

#include <openssl/evp.h>

#include "delta/DeltaManifest.h"

namespace vci {

// Every byte of the new version is hashed, most of them as they are taken from
// the installed version: through OpenSSL, which uses the processor's SHA
// instructions where it has them, that costs a fraction of the copying.
class Sha256 {
public:
    Sha256();
    void update(const char* data, std::size_t size);
    Sha256Digest digest();

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context;
};

}  // namespace vci
