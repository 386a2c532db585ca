#include "SystemCertificates.h"

#include <windows.h>

#include <wincrypt.h>

namespace foundation {
namespace certificates {

// The user's view of the trusted root authorities: the machine's roots and any
// the user added.
SystemCertificates systemCertificates() {
    SystemCertificates found;
    const HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr) return found;
    PCCERT_CONTEXT certificate = nullptr;
    while ((certificate = ::CertEnumCertificatesInStore(store, certificate)) != nullptr) {
        if (certificate->dwCertEncodingType & X509_ASN_ENCODING) {
            found.encoded.emplace_back(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                                       certificate->cbCertEncoded);
        }
    }
    ::CertCloseStore(store, 0);
    return found;
}

}  // namespace certificates
}  // namespace foundation
