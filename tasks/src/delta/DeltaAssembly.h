#pragma once

#include <cstddef>
#include <string>

#include "delta/DeltaManifest.h"
#include "vci/TaskExport.h"

namespace vci {

// Builds a version folder from an installed earlier version and a delta: the
// delta's own files are already unpacked into the staging folder; every file
// the manifest takes from the earlier version is copied from the installed
// folder, checked on the bytes copied, and then the whole staging folder is
// checked against the manifest. The installed folder is only read.
class VCITASK_EXPORT DeltaAssembly {
public:
    // Returns how many files were patched. Throws DeltaRefused (or
    // std::runtime_error) naming the first file that does not match; the
    // staging folder is then of no use.
    static std::size_t assemble(const DeltaManifest& manifest, const std::string& installed, const std::string& staging);
};

}  // namespace vci
