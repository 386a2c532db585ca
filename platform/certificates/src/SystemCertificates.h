#pragma once

#include <string>
#include <vector>

namespace foundation {
namespace certificates {

// The operating system's trusted root certificates: PEM files to read where the
// system keeps them in files, certificates in DER form where it keeps them in a
// store of its own.
struct SystemCertificates {
    std::vector<std::string> files;
    std::vector<std::string> encoded;
};
SystemCertificates systemCertificates();

}  // namespace certificates
}  // namespace foundation
