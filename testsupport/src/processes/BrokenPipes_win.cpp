#include "vci/testsupport/BrokenPipes.h"

namespace vci::testsupport {

// Winsock raises no signal for such a write; it fails with an error already.
void ignoreBrokenPipes() {}

}  // namespace vci::testsupport
