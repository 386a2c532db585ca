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
// How the lines of the system's text files end: the log (its stream writes it
// in text mode) and the pending-update record.
inline constexpr char LINE_END[] = "\r\n";
#else
inline constexpr char PATH_SEPARATOR[] = "/";
inline constexpr char PLATFORM_TAG[] = "linux64";
inline constexpr char EXECUTABLE_SUFFIX[] = "";
inline constexpr char BUNDLE_SUFFIX[] = ".so";
inline constexpr char PURGE_MARKER[] = "VESPRAConnector/v";
inline constexpr char LINE_END[] = "\n";
#endif

}  // namespace platform
}  // namespace vci
