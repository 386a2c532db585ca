#include <Poco/Path.h>

#include <stdexcept>

#include "HooksPlatform.h"
#include "servicefw/ServiceFramework.h"
#include "vci/PlatformProfile.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {
constexpr const char* PLUGIN_FOLDERS[] = {"vespraconnector_installer_plugins", "installerhooks", "vespraconnector",
                                          "installerhooksbundle"};
constexpr char DUMMY_BUNDLE[] = "libqfvpcinstallerhooksdummyactivator";
constexpr char WORKING_BUNDLE[] = "libqfvpcinstallerhooksactivator";
constexpr char NO_SERVICE[] = "The installer hooks bundle provided no service: ";
}  // namespace

using vespraconnector::installerhooks::IVESPRAConnectorInstallerHooks;

std::shared_ptr<IVESPRAConnectorInstallerHooks> VciUtils::getInstallerHooks(const std::string& root, bool useDummy) {
    const std::string separator = platform::PATH_SEPARATOR;
    std::string libraryFolder = root + separator + "bin" + separator + platform::PLATFORM_TAG;
    updateSharedLibraryPath(libraryFolder);
    libraryFolder = detail::hooksLibraryFolderForm(libraryFolder);

    std::string bundlePath = libraryFolder;
    for (const char* folder : PLUGIN_FOLDERS) {
        bundlePath += separator + folder;
    }
    bundlePath += separator + (useDummy ? DUMMY_BUNDLE : WORKING_BUNDLE) + platform::BUNDLE_SUFFIX;

    // A fresh framework on every call: each caller gets its own provider object,
    // which keeps the bundle loaded for as long as the caller holds it.
    auto framework = servicefw::FrameworkFactory().NewFramework(
        {{servicefw::Constants::FRAMEWORK_STORAGE, Poco::Path::temp()}}, nullptr);
    framework.Start();
    auto context = framework.GetBundleContext();
    for (auto& bundle : context.InstallBundles(bundlePath)) {
        if (bundle) {
            bundle.Start();
        }
    }
    auto reference = context.GetServiceReference<IVESPRAConnectorInstallerHooks>();
    auto hooks = context.GetService(reference);
    if (!hooks) {
        // The callers use the service without checking, so an empty one must not
        // get out.
        throw std::runtime_error(NO_SERVICE + bundlePath);
    }
    return hooks;
}

}  // namespace vci
