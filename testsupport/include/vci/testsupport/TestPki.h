#pragma once

#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace vci::testsupport {

// A certificate authority made for one test run, and certificates it or nobody
// issued, written as PEM files into a folder of the test's own.
class TestPki {
public:
    struct Issued {
        std::string certificateFile;
        std::string keyFile;
    };

    struct Request {
        std::string commonName;
        std::vector<std::string> subjectAltNames;  // "DNS:localhost", "IP:127.0.0.1"
        long validFromDays = -1;                    // relative to now
        long validToDays = 30;
        bool selfSigned = false;
    };

    explicit TestPki(std::string folder);
    ~TestPki();

    const std::string& getCaFile() const { return caFile; }
    Issued issue(const Request& request) const;

    // A certificate for 127.0.0.1 and localhost issued by the test CA.
    Issued issueLoopback() const;

private:
    std::string folder;
    std::string caFile;
    EVP_PKEY* caKey = nullptr;
    X509* caCertificate = nullptr;
};

}  // namespace vci::testsupport
