#pragma once

// The few names that differ between the operating systems the suite runs on.
// Everything else (keys, log lines, messages, exit codes, file names) is the same
// everywhere, so this is the only header that looks at the platform.

namespace vci {
namespace platform {

#if defined(_WIN32)
inline constexpr char PATH_SEPARATOR[] = "\\";
inline constexpr char PLATFORM_TAG[] = "win64";
inline constexpr char EXECUTABLE_SUFFIX[] = ".exe";
inline constexpr char BUNDLE_SUFFIX[] = ".dll";
inline constexpr char PURGE_MARKER[] = "VESPRAConnector\\v";
#else
inline constexpr char PATH_SEPARATOR[] = "/";
inline constexpr char PLATFORM_TAG[] = "linux64";
inline constexpr char EXECUTABLE_SUFFIX[] = "";
inline constexpr char BUNDLE_SUFFIX[] = ".so";
inline constexpr char PURGE_MARKER[] = "VESPRAConnector/v";
#endif

}  // namespace platform
}  // namespace vci
