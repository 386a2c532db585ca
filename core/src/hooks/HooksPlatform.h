#pragma once

#include <string>

namespace vci {
namespace detail {

// The form of a folder path that the hook bundle path is built on: the short
// form where the file system has one, else the path unchanged.
std::string hooksLibraryFolderForm(const std::string& folder);

}  // namespace detail
}  // namespace vci
