#pragma once

namespace vci::testsupport {

// Lets a test server write to a connection its client closed without the process
// being ended for it: the write fails instead.
void ignoreBrokenPipes();

}  // namespace vci::testsupport
