#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "vci/TaskExport.h"

namespace vci {

// Why a delta cannot be used; the caller falls back to the full packages.
class VCITASK_EXPORT DeltaRefused : public std::runtime_error {
public:
    explicit DeltaRefused(const std::string& reason) : std::runtime_error(reason) {}
};

// Every file of a connector version as its release lists it for one earlier
// version: paths relative to the version folder with "/" between folders.
struct VCITASK_EXPORT DeltaManifest {
    struct File {
        std::string path;
        std::uint64_t size = 0;
        std::string sha256;  // 64 lowercase hex digits
        unsigned mode = 0;   // permission bits, mode & 0777
        bool fromEarlier = false;
    };

    std::string version;
    std::string from;
    std::string platform;
    std::vector<File> files;

    // Reads the manifest and throws DeltaRefused unless it is well formed and
    // made for exactly this version, earlier version and platform, with every
    // path a plain relative one listed once.
    static DeltaManifest read(const std::string& manifestPath, const std::string& version, const std::string& from,
                              const std::string& platform);
    static DeltaManifest parse(const std::string& text, const std::string& version, const std::string& from,
                               const std::string& platform);
};

}  // namespace vci
