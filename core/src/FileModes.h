#pragma once

#include <string>

#include <Poco/Zip/Decompress.h>
#include <Poco/Zip/ZipArchive.h>

namespace vci {

// Gives unpacked files the permissions their archive recorded for them.
class FileModes {
public:
    // Applies to every entry in `written` (unpacked under `destination`) whose
    // central directory record carries a mode; throws std::runtime_error when a
    // mode cannot be set.
    static void restore(const Poco::Zip::ZipArchive& archive, const Poco::Zip::Decompress::ZipMapping& written,
                        const std::string& destination);
};

}  // namespace vci
