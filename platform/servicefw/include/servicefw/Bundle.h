#pragma once

#include <memory>
#include <string>

#include "servicefw/Export.h"

namespace servicefw {

namespace detail {
class FrameworkState;
struct BundleRecord;
}

// A handle to an installed bundle.
class SERVICEFW_EXPORT Bundle {
public:
    Bundle() = default;
    Bundle(std::weak_ptr<detail::FrameworkState> framework, std::shared_ptr<detail::BundleRecord> record);

    explicit operator bool() const { return record != nullptr; }

    // Creates the bundle's activator and runs its Start; an activator that throws
    // leaves the bundle stopped and raises FrameworkException naming the bundle.
    void Start();
    // Runs the activator's Stop and withdraws the bundle's services.
    void Stop();

    std::string GetLocation() const;
    // The file name without directory and suffix.
    std::string GetSymbolicName() const;
    bool IsStarted() const;

private:
    std::weak_ptr<detail::FrameworkState> framework;
    std::shared_ptr<detail::BundleRecord> record;
};

}  // namespace servicefw
