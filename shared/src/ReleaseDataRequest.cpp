/*
 * Builds the request body by joining fixed XML with the platform tag and installer extension;
 * these go in unescaped, so they must hold no XML special characters.
 */
#include "ReleaseDataRequest.h"

#include "vci/PlatformProfile.h"
#include "vci/VciUtils.h"

namespace vci {

std::string buildReleaseDataRequest() {
    return std::string("<ns:ConnectorInstallerRequest xmlns:ns=\"") + RELEASE_DATA_NAMESPACE + "\">" +
           "<artifactName>vespraconnector</artifactName>" + "<os>" + platform::PLATFORM_TAG + "</os>" +
           "<installerName>vespraconnector</installerName>" + "<installerExtension>installer" +
           VciUtils::getInstallerExtension() + "</installerExtension>" + "</ns:ConnectorInstallerRequest>";
}

}  // namespace vci
