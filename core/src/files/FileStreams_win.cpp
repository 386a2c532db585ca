#include "vci/FileStreams.h"

#include "vci/base/TextConversion.h"

namespace vci {

// A narrow name would pass through the ANSI code page and lose every character
// outside it: the stream is opened by the UTF-16 name.
void FileStreams::openForReading(std::ifstream& stream, const std::string& path, std::ios::openmode mode) {
    stream.open(widen(path).c_str(), mode | std::ios::in);
}

void FileStreams::openForWriting(std::ofstream& stream, const std::string& path, std::ios::openmode mode) {
    stream.open(widen(path).c_str(), mode | std::ios::out);
}

}  // namespace vci
