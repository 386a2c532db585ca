#pragma once

#include <string>
#include <typeinfo>

#include "servicefw/Export.h"

namespace servicefw {

namespace detail {
SERVICEFW_EXPORT std::string readableTypeName(const std::type_info& type);
}

// The identifier a service is registered and looked up under: the fully
// qualified name of its interface type, e.g. "ns::IThing". Providers and callers
// agree on it without sharing anything but the interface's declaration.
template <class Interface>
std::string ServiceInterfaceId() {
    return detail::readableTypeName(typeid(Interface));
}

}  // namespace servicefw
