#pragma once

#include <string>
#include <typeinfo>

namespace servicefw {

namespace detail {
std::string readableTypeName(const std::type_info& type);
}

// The identifier a service is registered and looked up under: the fully
// qualified name of its interface type, e.g. "ns::IThing". Providers and callers
// agree on it without sharing anything but the interface's declaration.
template <class Interface>
std::string ServiceInterfaceId() {
    return detail::readableTypeName(typeid(Interface));
}

}  // namespace servicefw
