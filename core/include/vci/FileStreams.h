#pragma once

#include <fstream>
#include <ios>
#include <string>

#include "vci/CoreExport.h"

namespace vci {

// Opens file streams by the system's internal UTF-8 path text; each operating
// system reaches its files through the path form it understands.
class VCICORE_EXPORT FileStreams {
public:
    static void openForReading(std::ifstream& stream, const std::string& path, std::ios::openmode mode);
    static void openForWriting(std::ofstream& stream, const std::string& path, std::ios::openmode mode);
};

}  // namespace vci
