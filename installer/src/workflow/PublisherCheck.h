#pragma once

#include <string>

namespace vci::publishercheck {

// Before an installer hands over to another installer program, the program's
// own signature must name the publisher the build requires (release.windowspublisher),
// on top of the release key's signature over the archive it came in. An empty
// publisher asks for no such check. A refusal is logged and thrown as a
// std::runtime_error, and the hand-over does not happen.
void requirePublisher(const std::string& program, const std::string& publisher);

// The platform's half: why the program's signature does not name the
// publisher, or "" when it does (or when the platform has no such signature).
std::string signatureProblem(const std::string& program, const std::string& publisher);

}  // namespace vci::publishercheck
