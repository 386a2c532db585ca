/*
 * Builds the exception messages from the refused name; UnknownServiceId also keeps the bare
 * identifier, so a catcher need not parse what().
 */
#include "foundation/urlmanager/UnknownServiceId.h"

namespace foundation {
namespace urlmanager {

UnknownServiceId::UnknownServiceId(const std::string& id)
    : std::out_of_range("Unknown service identifier: " + id), serviceId(id) {}

UnknownEnvironment::UnknownEnvironment(const std::string& environment)
    : std::invalid_argument("Unknown environment: " + environment) {}

}  // namespace urlmanager
}  // namespace foundation
