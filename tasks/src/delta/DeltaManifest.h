#pragma once

#include <array>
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

// A SHA-256 as bytes: a manifest of many files is held in a compact form.
using Sha256Digest = std::array<std::uint8_t, 32>;

// Every file of a connector version as its release lists it for one earlier
// version: paths relative to the version folder with "/" between folders.
struct VCITASK_EXPORT DeltaManifest {
    enum class Source : std::uint8_t {
        Earlier,  // the installed earlier version holds it as it is
        Delta,    // whole in a delta package
        Patch,    // a patch in a delta package against the earlier version's file
    };
    struct File {
        std::string path;
        std::uint64_t size = 0;
        Sha256Digest sha256{};
        unsigned mode = 0;  // permission bits, mode & 0777
        Source source = Source::Delta;
        // A patched file's base, the earlier version's file of the same path.
        std::uint64_t baseSize = 0;
        Sha256Digest baseSha256{};
    };

    std::string version;
    std::string from;
    std::string platform;
    std::vector<File> files;

    // Reads the manifest and throws DeltaRefused unless it is well formed and
    // made for exactly this version, earlier version and platform, within the
    // limits of DeltaLimits.h, with every path a plain relative one listed once
    // and no file where another's folder is. Nothing of it is acted on before
    // all of it is checked.
    static DeltaManifest read(const std::string& manifestPath, const std::string& version, const std::string& from,
                              const std::string& platform);
    static DeltaManifest parse(const std::string& text, const std::string& version, const std::string& from,
                               const std::string& platform);
};

// Lowercase hex, as the manifest writes a hash.
VCITASK_EXPORT std::string hexOf(const Sha256Digest& digest);

}  // namespace vci
