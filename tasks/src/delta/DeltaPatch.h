#pragma once

#include <string>

#include "delta/DeltaManifest.h"

namespace vci {

// Makes a patched file of the new version: the earlier version's file of the
// same path, opened without following links and checked on its size and hash,
// is held in memory as the reference of the patch, and the result is written
// into the staging folder and checked on the bytes written. The decoder's
// window is bounded (DeltaLimits.h), so a patch costs at most about the base
// and the result in memory.
class DeltaPatch {
public:
    // Throws DeltaRefused naming the file when the base, the patch or the
    // result does not match; std::runtime_error when a file cannot be read or written.
    static void apply(const DeltaManifest::File& file, const std::string& installed, const std::string& patchFile,
                      const std::string& target);
};

}  // namespace vci
