#include "servicefw/ServiceInterface.h"

// MinGW's GCC uses the same C++ ABI as on Linux, demangler included.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace servicefw {
namespace detail {

std::string readableTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

}  // namespace detail
}  // namespace servicefw
