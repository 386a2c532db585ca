#pragma once

#include <map>
#include <memory>
#include <string>

#include "servicefw/BundleContext.h"
#include "servicefw/Export.h"

namespace servicefw {

using FrameworkConfiguration = std::map<std::string, std::string>;

namespace detail {
class FrameworkState;
}

// The framework handle. Copies share one framework; when the last copy goes
// away the framework's registry and activators are dropped without running the
// activators' Stop, while service objects already handed out stay usable.
class SERVICEFW_EXPORT Framework {
public:
    explicit Framework(std::shared_ptr<detail::FrameworkState> state);

    void Start();
    // Stops every started bundle, latest first, and withdraws their services.
    void Stop();
    bool IsStarted() const;
    // Valid once the framework has been started.
    BundleContext GetBundleContext() const;

private:
    std::shared_ptr<detail::FrameworkState> state;
};

}  // namespace servicefw
