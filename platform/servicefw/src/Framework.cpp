/*
 * Controls the framework's started flag and shuts its bundles down through Bundle::Stop. Contexts
 * are handed out only while the flag is set.
 */
#include "servicefw/Framework.h"

#include "FrameworkState.h"
#include "servicefw/FrameworkException.h"

namespace servicefw {

Framework::Framework(std::shared_ptr<detail::FrameworkState> frameworkState) : state(std::move(frameworkState)) {}

void Framework::Start() {
    state->started = true;
}

void Framework::Stop() {
    for (auto it = state->bundles.rbegin(); it != state->bundles.rend(); ++it) {
        // Bundles that were never started pass through unchanged, and stopped ones stay installed.
        Bundle(state, *it).Stop();
    }
    state->started = false;
}

bool Framework::IsStarted() const {
    return state->started;
}

BundleContext Framework::GetBundleContext() const {
    if (!state->started) {
        throw FrameworkException("The framework has not been started");
    }
    return BundleContext(state, std::weak_ptr<detail::BundleRecord>());
}

}  // namespace servicefw
