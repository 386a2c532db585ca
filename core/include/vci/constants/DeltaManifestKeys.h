#pragma once

// The keys of a delta update's manifest: the release's files that changed against
// an earlier connector version come with a manifest of every file of the new one.

namespace vci {

// The manifest's own members: the new version, the earlier version it applies
// to, the platform, and the list of files.
inline constexpr char DELTA_KEY_VERSION[] = "version";
inline constexpr char DELTA_KEY_FROM[] = "from";
inline constexpr char DELTA_KEY_PLATFORM[] = "platform";
inline constexpr char DELTA_KEY_FILES[] = "files";
// The members of each file: its path in the version folder, its size, SHA-256 and
// mode, and whether the earlier version holds it as it is.
inline constexpr char DELTA_KEY_PATH[] = "path";
inline constexpr char DELTA_KEY_SIZE[] = "size";
inline constexpr char DELTA_KEY_SHA256[] = "sha256";
inline constexpr char DELTA_KEY_MODE[] = "mode";
inline constexpr char DELTA_KEY_FROM_EARLIER[] = "fromEarlier";

}  // namespace vci
