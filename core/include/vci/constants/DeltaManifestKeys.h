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
// Where the file comes from: one of the three sources below. A manifest without
// it (made before patches) says so through fromEarlier alone.
inline constexpr char DELTA_KEY_SOURCE[] = "source";
inline constexpr char DELTA_SOURCE_EARLIER[] = "earlier";  // the installed earlier version holds it as it is
inline constexpr char DELTA_SOURCE_DELTA[] = "delta";      // whole in a delta package
inline constexpr char DELTA_SOURCE_PATCH[] = "patch";      // a patch in a delta package against the earlier file
// A patched file's base: the earlier version's file of the same path.
inline constexpr char DELTA_KEY_BASE_SIZE[] = "baseSize";
inline constexpr char DELTA_KEY_BASE_SHA256[] = "baseSha256";

// The patch of a file travels in the delta package of the file's part as
// "<folder>/<path><ending>"; no file of a version lies in that folder.
inline constexpr char DELTA_PATCH_FOLDER[] = ".delta-patches";
inline constexpr char DELTA_PATCH_ENDING[] = ".zstpatch";

}  // namespace vci
