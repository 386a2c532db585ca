#pragma once

#include <cstddef>
#include <cstdint>

// The bounds of an update by delta. Past any of them the installer takes the
// full packages. scripts/make-delta.py holds the same patch limits.

namespace vci {

// A release lists a few thousand files; these leave plenty of room while
// keeping what a manifest can make the installer read and hold to some tens of MB.
inline constexpr std::uint64_t DELTA_MANIFEST_MOST_BYTES = 64ULL * 1024 * 1024;
inline constexpr std::size_t DELTA_MANIFEST_MOST_FILES = 200000;

// The largest base or result of a patch: the base is held in memory while the
// result is decoded, so a patch costs up to about twice this.
inline constexpr std::uint64_t DELTA_PATCH_MOST_BYTES = 256ULL * 1024 * 1024;
// The decoder's largest window (2^29), enough for a window of a patch's own
// result, which is no larger than the limit above.
inline constexpr int DELTA_PATCH_WINDOW_LOG_MAX = 29;

}  // namespace vci
