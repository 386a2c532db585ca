#include "vci/FileStreams.h"

namespace vci {

// POSIX file names are bytes, so the UTF-8 text is the path itself.
void FileStreams::openForReading(std::ifstream& stream, const std::string& path, std::ios::openmode mode) {
    stream.open(path, mode | std::ios::in);
}

void FileStreams::openForWriting(std::ofstream& stream, const std::string& path, std::ios::openmode mode) {
    stream.open(path, mode | std::ios::out);
}

}  // namespace vci
