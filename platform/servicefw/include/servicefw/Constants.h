#pragma once

namespace servicefw {
namespace Constants {

// Configuration key naming the folder a framework may keep state in. This
// framework keeps all its state in memory; the setting is recorded and readable
// through BundleContext::GetProperty.
inline constexpr char FRAMEWORK_STORAGE[] = "servicefw.framework.storage";

}  // namespace Constants
}  // namespace servicefw
