#pragma once

#include <string>
#include <vector>

namespace foundation {
namespace certificates {

// The files that hold the operating system's trusted root certificates.
std::vector<std::string> systemCertificateFiles();

}  // namespace certificates
}  // namespace foundation
