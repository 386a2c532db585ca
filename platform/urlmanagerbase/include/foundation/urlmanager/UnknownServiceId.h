#pragma once

#include <stdexcept>
#include <string>

#include "foundation/urlmanager/Export.h"

namespace foundation {
namespace urlmanager {

// A URL manager was asked for a service it has no address for.
class QFFLURLMANAGER_EXPORT UnknownServiceId : public std::out_of_range {
public:
    explicit UnknownServiceId(const std::string& serviceId);
    const std::string& getServiceId() const noexcept { return serviceId; }

private:
    std::string serviceId;
};

// An environment name that no URL manager knows.
class QFFLURLMANAGER_EXPORT UnknownEnvironment : public std::invalid_argument {
public:
    explicit UnknownEnvironment(const std::string& environment);
};

}  // namespace urlmanager
}  // namespace foundation
