#include "SystemCertificates.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include <openssl/x509.h>

namespace foundation {
namespace certificates {

namespace {

std::string fromEnvironmentOr(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value ? std::string(value) : std::string(fallback ? fallback : "");
}

}  // namespace

SystemCertificates systemCertificates() {
    SystemCertificates found;
    std::vector<std::string>& files = found.files;
    const std::string file = fromEnvironmentOr(X509_get_default_cert_file_env(), X509_get_default_cert_file());
    if (!file.empty()) files.push_back(file);

    // OpenSSL looks into a certificate folder only through names made of the
    // subject hash, so other files there are not trusted and are not read here.
    static const std::regex hashedName("[0-9a-f]{8}\\.[0-9]+");
    std::istringstream folders(fromEnvironmentOr(X509_get_default_cert_dir_env(), X509_get_default_cert_dir()));
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        std::error_code error;
        std::filesystem::directory_iterator it(folder, error), end;
        for (; !error && it != end; it.increment(error)) {
            if (std::regex_match(it->path().filename().string(), hashedName)) files.push_back(it->path().string());
        }
    }
    return found;
}

}  // namespace certificates
}  // namespace foundation
