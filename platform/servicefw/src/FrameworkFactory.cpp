/*
 * Builds a fresh FrameworkState for each call, so frameworks share no bundles or services.
 */
#include "servicefw/FrameworkFactory.h"

#include "FrameworkState.h"

namespace servicefw {

Framework FrameworkFactory::NewFramework(const FrameworkConfiguration& configuration, std::ostream* logger) {
    return Framework(std::make_shared<detail::FrameworkState>(configuration, logger));
}

}  // namespace servicefw
