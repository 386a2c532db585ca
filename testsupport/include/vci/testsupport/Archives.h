#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vci::testsupport {

// Zips what the folder holds, names relative to it, recording each file's
// permission bits as Unix zip tools do, so an unpacked program stays runnable
// as the release packaging's archives keep it.
void zipFolder(const std::filesystem::path& folder, const std::filesystem::path& archive);

// An archive of the given entries (name, content) in their order, made the
// ordinary way with the zip library, its folder made first. With
// `sizesAfterData` the sizes and checksums follow each entry's data, as writers
// that cannot seek back record them, and the local headers carry none. With
// `zip64` every entry carries zip64 records, as large archives need them.
void writeZip(const std::filesystem::path& archive, const std::vector<std::pair<std::string, std::string>>& entries,
              bool sizesAfterData = false, bool zip64 = false);

}  // namespace vci::testsupport
