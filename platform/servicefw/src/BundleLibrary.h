#pragma once

#include <string>

namespace servicefw {
namespace detail {

// A bundle's shared library, open for as long as the object lives.
class BundleLibrary {
public:
    // Raises FrameworkException naming `path` when the library cannot be loaded.
    explicit BundleLibrary(const std::string& path);
    ~BundleLibrary();
    BundleLibrary(const BundleLibrary&) = delete;
    BundleLibrary& operator=(const BundleLibrary&) = delete;

    // Null when the library does not export `name`.
    void* findSymbol(const char* name) const;

private:
    void* handle = nullptr;
};

}  // namespace detail
}  // namespace servicefw
