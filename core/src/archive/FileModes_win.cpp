#include "archive/FileModes.h"

namespace vci {

// Windows runs any program file and keeps no Unix permission bits: the files are
// right as they were written.
void FileModes::apply(const OutputFile&, std::uint32_t) {}

}  // namespace vci
