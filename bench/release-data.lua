-- wrk: the installer's release-data request, as shared/src/ReleaseDataRequest.cpp builds it.
-- bench/release-data.sh reads the body from the line below too.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/xml"
wrk.headers["x-qf-clientstring"] = "VCI"
wrk.body = '<ns:ConnectorInstallerRequest xmlns:ns="com.quillfern.vci.releasedata"><artifactName>vespraconnector</artifactName><os>linux64</os><installerName>vespraconnector</installerName><installerExtension>installer</installerExtension></ns:ConnectorInstallerRequest>'
