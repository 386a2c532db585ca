#include "PublisherCheck.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
// clang-format on

#include <cstdio>

#include "vci/base/TextConversion.h"

namespace vci::publishercheck {

namespace {

std::string hex(LONG status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(status));
    return text;
}

// The first value of one attribute of a certificate's subject, "" when it has none.
std::wstring subjectAttribute(PCCERT_CONTEXT certificate, const char* oid) {
    wchar_t value[512];
    const DWORD length = CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(oid), value,
                                            sizeof value / sizeof value[0]);
    return length > 1 ? std::wstring(value) : std::wstring();
}

// Releases what WinVerifyTrust keeps for the state it returned.
class TrustState {
public:
    explicit TrustState(const std::wstring& path) {
        file.cbStruct = sizeof file;
        file.pcwszFilePath = path.c_str();
        data.cbStruct = sizeof data;
        data.dwUIChoice = WTD_UI_NONE;
        // Installers run offline too, and a revocation server out of reach
        // would then refuse every hand-over: the chain and the signature are
        // checked, revocation is not.
        data.fdwRevocationChecks = WTD_REVOKE_NONE;
        data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;
        data.dwUnionChoice = WTD_CHOICE_FILE;
        data.pFile = &file;
        data.dwStateAction = WTD_STATEACTION_VERIFY;
    }
    ~TrustState() {
        data.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    }
    TrustState(const TrustState&) = delete;
    TrustState& operator=(const TrustState&) = delete;

    LONG verify() { return WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data); }
    HANDLE state() const { return data.hWVTStateData; }

private:
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO file{};
    WINTRUST_DATA data{};
};

}  // namespace

std::string signatureProblem(const std::string& program, const std::string& publisher) {
    const std::wstring path = widen(program);
    TrustState trust(path);
    const LONG status = trust.verify();
    if (status != ERROR_SUCCESS) return "its Authenticode signature does not verify (" + hex(status) + ")";

    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(trust.state());
    CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* certificate = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (certificate == nullptr || certificate->pCert == nullptr || signer->pChainContext == nullptr) {
        return "its signature names no signer certificate";
    }
    // Windows refuses a chain that ends in a root the machine does not trust,
    // that reaches no root at all, or one of whose certificates is not signed
    // by the next; Wine's WinVerifyTrust lets all three pass and only marks the
    // chain, so the marks are read here as well.
    constexpr DWORD untrustedChain =
        CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_NOT_SIGNATURE_VALID;
    const DWORD chainErrors = signer->pChainContext->TrustStatus.dwErrorStatus;
    if ((chainErrors & untrustedChain) != 0) {
        return "its signer's certificate chain reaches no trusted root (" + hex(static_cast<LONG>(chainErrors)) + ")";
    }
    // The publisher is the subject's common name or organisation, exactly.
    const std::wstring required = widen(publisher);
    const std::wstring commonName = subjectAttribute(certificate->pCert, szOID_COMMON_NAME);
    const std::wstring organisation = subjectAttribute(certificate->pCert, szOID_ORGANIZATION_NAME);
    if (commonName != required && organisation != required) {
        return "it is signed by '" + narrow(commonName) + "' ('" + narrow(organisation) + "'), not by '" + publisher +
               "'";
    }
    return {};
}

}  // namespace vci::publishercheck
