/*
 * Makes writing to a closed pipe or socket fail with EPIPE instead of ending the process.
 */
#include "vci/testsupport/BrokenPipes.h"

#include <csignal>

namespace vci::testsupport {

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace vci::testsupport
