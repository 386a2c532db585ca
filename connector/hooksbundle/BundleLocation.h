#pragma once

#include <string>

namespace sampleconnector {

// The root of the installation this bundle was loaded from: the folder that
// holds bin/ above the bundle's plugins folder.
std::string bundleInstallationRoot();

// The file this bundle was loaded from; empty when the system cannot tell.
std::string loadedBundleFile();

}  // namespace sampleconnector
