#include "PublisherCheck.h"

namespace vci::publishercheck {

// Linux programs carry no signature of their own: the release key's signature
// over the installer archive is the whole check there, so every program passes.
std::string signatureProblem(const std::string&, const std::string&) { return {}; }

}  // namespace vci::publishercheck
