#include <windows.h>

#include <wincrypt.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "MachineIdentifierParts.h"

namespace vespraconnector {
namespace uniquemachineid {

namespace {

// The named provider, not the type's default: the default is whatever the
// user's or the machine's settings pick, and another provider of the type need
// not hash SHA-256.
class Provider {
public:
    Provider() {
        if (!::CryptAcquireContextW(&handle, nullptr, MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
            handle = 0;
        }
    }
    ~Provider() {
        if (handle != 0) ::CryptReleaseContext(handle, 0);
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    HCRYPTPROV handle = 0;
};

class Hash {
public:
    explicit Hash(HCRYPTPROV provider) {
        if (provider == 0 || !::CryptCreateHash(provider, CALG_SHA_256, 0, 0, &handle)) handle = 0;
    }
    ~Hash() {
        if (handle != 0) ::CryptDestroyHash(handle);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    HCRYPTHASH handle = 0;
};

// Called while the exception text is built, before the destructors' own system calls can replace
// the code.
std::string lastErrorCode() { return std::to_string(::GetLastError()); }

}  // namespace

Digest hashAdapterAddresses(const AddressList& addresses) {
    Digest digest{};
    const Provider provider;
    const Hash hash(provider.handle);
    // Without a hash facility the identifier degrades to the all-zero digest's
    // text rather than failing: callers still get a value.
    if (hash.handle == 0) {
        return digest;
    }
    for (const AdapterAddress& address : addresses) {
        if (!::CryptHashData(hash.handle, address.data(), static_cast<DWORD>(address.size()), 0)) {
            throw std::runtime_error(HASH_DATA_FAILED + lastErrorCode());
        }
    }
    DWORD size = 0;
    DWORD sizeLength = sizeof(size);
    if (!::CryptGetHashParam(hash.handle, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLength, 0)) {
        throw std::runtime_error(HASH_VALUE_FAILED + lastErrorCode());
    }
    std::vector<BYTE> value(size);
    DWORD length = size;
    if (!::CryptGetHashParam(hash.handle, HP_HASHVAL, value.data(), &length, 0)) {
        throw std::runtime_error(HASH_VALUE_FAILED + lastErrorCode());
    }
    // A shorter value would sit right-aligned in the zeroed digest.
    length = std::min<DWORD>(std::min(length, size), static_cast<DWORD>(digest.size()));
    std::copy_n(value.begin(), length, digest.end() - length);
    return digest;
}

}  // namespace uniquemachineid
}  // namespace vespraconnector
