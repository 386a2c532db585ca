#include <Poco/Path.h>

#include <stdexcept>

#include "hooks/HooksPlatform.h"
#include "servicefw/ServiceFramework.h"
#include "vci/InstallationLayout.h"
#include "vci/PlatformProfile.h"
#include "vci/VciUtils.h"

namespace vci {

namespace {
constexpr char DUMMY_BUNDLE[] = "libqfvpcinstallerhooksdummyactivator";
constexpr char WORKING_BUNDLE[] = "libqfvpcinstallerhooksactivator";
constexpr char NO_SERVICE[] = "The installer hooks bundle provided no service: ";
}  // namespace

using vespraconnector::installerhooks::IVESPRAConnectorInstallerHooks;

std::shared_ptr<IVESPRAConnectorInstallerHooks> VciUtils::getInstallerHooks(const std::string& root, bool useDummy) {
    std::string libraryFolder = InstallationLayout::programFolder(root);
    updateSharedLibraryPath(libraryFolder);
    libraryFolder = detail::hooksLibraryFolderForm(libraryFolder);

    const std::string bundlePath =
        InstallationLayout::join(InstallationLayout::hooksBundleFolder(libraryFolder),
                                 std::string(useDummy ? DUMMY_BUNDLE : WORKING_BUNDLE) + platform::BUNDLE_SUFFIX);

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
