#pragma once

#include <filesystem>

namespace vci::testsupport {

// Zips what the folder holds, names relative to it, recording each file's
// permission bits as Unix zip tools do, so an unpacked program stays runnable
// as the release packaging's archives keep it.
void zipFolder(const std::filesystem::path& folder, const std::filesystem::path& archive);

}  // namespace vci::testsupport
