#pragma once

#include <string>

namespace sampleconnector {

// The root of the installation this bundle was loaded from: the folder that
// holds bin/ above the bundle's plugins folder.
std::string bundleInstallationRoot();

}  // namespace sampleconnector
