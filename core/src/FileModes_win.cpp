#include "FileModes.h"

namespace vci {

// Windows runs any program file and keeps no Unix permission bits: the files are
// right as they were written.
void FileModes::restore(const Poco::Zip::ZipArchive&, const Poco::Zip::Decompress::ZipMapping&, const std::string&) {}

}  // namespace vci
