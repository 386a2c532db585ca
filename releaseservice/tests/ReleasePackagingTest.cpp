#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/File.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <Poco/TemporaryFile.h>
#include <Poco/URI.h>
#include "vci/testsupport/ReleaseServiceProcess.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::testsupport::ReleaseServiceProcess;
using vci::testsupport::TemporaryFolder;


namespace {

struct ProgramRun {
    int exitCode;
    std::string output;
};

// withErrors gathers standard error into the output too.
ProgramRun run(const std::string& program, const std::vector<std::string>& arguments, bool withErrors = false) {
    Poco::Pipe output;
    Poco::ProcessHandle handle =
        Poco::Process::launch(program, arguments, nullptr, &output, withErrors ? &output : nullptr);
    Poco::PipeInputStream stream(output);
    std::string text;
    Poco::StreamCopier::copyToString(stream, text);
    return {handle.wait(), text};
}

// One entry of an archive, read with unzip(1).
std::string entryOf(const std::string& archive, const std::string& entry) {
    const ProgramRun result = run("unzip", {"-p", archive, entry});
    EXPECT_EQ(0, result.exitCode) << archive << " " << entry;
    return result.output;
}

// The zipinfo line of an entry: mode, host system, size, name.
std::string zipinfoLine(const std::string& archive, const std::string& entry) {
    const ProgramRun result = run("zipinfo", {archive, entry});
    EXPECT_EQ(0, result.exitCode) << archive << " " << entry;
    return result.output;
}

std::string post(unsigned short port, const std::string& body) {
    Poco::Net::HTTPClientSession session("127.0.0.1", port);
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/releasedata/VCI/latest",
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    request.setContentType("application/xml");
    request.set("x-qf-clientstring", "VCI");
    request.setContentLength64(static_cast<Poco::Int64>(body.size()));
    session.sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    std::string reply;
    Poco::StreamCopier::copyToString(session.receiveResponse(response), reply);
    EXPECT_EQ(200, response.getStatus()) << reply;
    return reply;
}

void download(const std::string& url, const std::string& target) {
    const Poco::URI uri(url);
    Poco::Net::HTTPClientSession session(uri.getHost(), uri.getPort());
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, uri.getPathAndQuery(),
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    ASSERT_EQ(200, response.getStatus()) << url;
    std::ofstream out(target, std::ios::binary);
    Poco::StreamCopier::copyStream(in, out);
}

}  // namespace

class ReleasePackagingTest : public ::testing::Test {
protected:
    ReleasePackagingTest() : folder(temporary.path()) {
        // A connector build of its own: a real program as the connector and its
        // launcher, and a bundle below the plugins path.
        const std::string bin = connector() + "/bin/linux64";
        const std::string bundles =
            bin + "/vespraconnector_installer_plugins/installerhooks/vespraconnector/installerhooksbundle";
        Poco::File(bundles).createDirectories();
        Poco::File(VCI_RELEASE_SERVICE).copyTo(bin + "/vespraconnector");
        Poco::File(VCI_RELEASE_SERVICE).copyTo(bin + "/vespraconnectorlauncher");
        std::ofstream(bundles + "/libqfvpcinstallerhooksactivator.so") << "bundle";
    }

    std::string connector() const { return folder + "/connector"; }
    std::string releases() const { return folder + "/releases"; }

    ProgramRun makeRelease(const std::string& connectorVersion, const std::string& installerVersion,
                           const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> arguments = {"--stage",           VCI_STAGE_DIR,   "--connector",
                                              connector(),         "--connector-version", connectorVersion,
                                              "--installer-version", installerVersion, "--out",
                                              releases()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return run(VCI_MAKE_RELEASE, arguments, true);
    }

    TemporaryFolder temporary;
    std::string folder;
};

TEST_F(ReleasePackagingTest, ReleasesOfOneBuildAreServedNewestFirstWithTheirVersions) {
    ASSERT_EQ(0, makeRelease("1.9.0.0", "1.9.0.0").exitCode);
    ASSERT_EQ(0, makeRelease("1.9.0.1", "1.10.0.0").exitCode);

    ReleaseServiceProcess service(releases());
    const std::string reply =
        post(service.port(),
             "<ns:ConnectorInstallerRequest xmlns:ns=\"com.quillfern.vci.releasedata\"><artifactName>vespraconnector"
             "</artifactName><os>linux64</os><installerName>vespraconnector</installerName><installerExtension>"
             "installer</installerExtension></ns:ConnectorInstallerRequest>");
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(reply);
    Poco::AutoPtr<Poco::XML::NodeList> latest = document->getElementsByTagName("latestVersion");
    ASSERT_EQ(1u, latest->length());
    EXPECT_EQ("1.10.0.0", latest->item(0)->innerText());

    Poco::AutoPtr<Poco::XML::NodeList> urls = document->getElementsByTagName("url");
    std::vector<std::string> files;
    for (unsigned long i = 0; i < urls->length(); ++i) {
        const std::string url = urls->item(i)->innerText();
        files.push_back(folder + "/" + url.substr(url.rfind('/') + 1));
        download(url, files.back());
    }
    ASSERT_EQ((std::vector<std::string>{folder + "/vespraconnectorinstaller.zip", folder + "/common.zip",
                                        folder + "/linux64.zip"}),
              files);

    const std::string installerProperties = entryOf(files[0], "props/generated.properties");
    EXPECT_NE(std::string::npos, installerProperties.find("\ninstaller.version=1.10.0.0\n"));
    EXPECT_NE(std::string::npos, installerProperties.find("connector.version=1.9.0.1\n"));

    std::ofstream(folder + "/inner-common.zip", std::ios::binary)
        << entryOf(files[1], "common/vespraconnector-common.zip");
    EXPECT_NE(std::string::npos,
              entryOf(folder + "/inner-common.zip", "props/generated.properties").find("connector.version=1.9.0.1\n"));
    std::ofstream(folder + "/inner-linux64.zip", std::ios::binary)
        << entryOf(files[2], "linux64/vespraconnector-linux64.zip");
    EXPECT_EQ("bundle", entryOf(folder + "/inner-linux64.zip",
                                "bin/linux64/vespraconnector_installer_plugins/installerhooks/vespraconnector/"
                                "installerhooksbundle/libqfvpcinstallerhooksactivator.so"));
}

TEST_F(ReleasePackagingTest, ArchivesRecordUnixModesSoProgramsStayExecutable) {
    ASSERT_EQ(0, makeRelease("2.0.0.0", "2.0.0.0").exitCode);
    const std::string release = releases() + "/2.0.0.0";
    ASSERT_EQ(0, run("unzip", {"-q", release + "/linux64.zip", "-d", folder + "/unpacked"}).exitCode);

    const std::string inner = folder + "/unpacked/linux64/vespraconnector-linux64.zip";
    for (const std::string program : {"bin/linux64/vespraconnector", "bin/linux64/vespraconnectorlauncher"}) {
        const std::string line = zipinfoLine(inner, program);
        EXPECT_EQ(0u, line.find("-rwx")) << line;
        EXPECT_NE(std::string::npos, line.find(" unx ")) << line;
    }
    const std::string properties = zipinfoLine(release + "/vespraconnectorinstaller.zip", "props/generated.properties");
    EXPECT_EQ(0u, properties.find("-rw-")) << properties;
    EXPECT_EQ(std::string::npos, properties.substr(0, 10).find('x')) << properties;
}

TEST_F(ReleasePackagingTest, RefusesVersionsThatAreNotFourNumbers) {
    for (const std::string version : {"1.2.3", "1.2.3.x", "v1.2.3.4", "../1.2.3.4"}) {
        EXPECT_EQ(2, makeRelease(version, "3.0.0.0").exitCode) << version;
        EXPECT_EQ(2, makeRelease("3.0.0.0", version).exitCode) << version;
    }
    EXPECT_FALSE(Poco::File(releases()).exists());
}

TEST_F(ReleasePackagingTest, SignsEveryArchiveForItsNameAndVersion) {
    const std::string publicKey = folder + "/release.pub";
    const std::string secretKey = folder + "/release.sec";
    ASSERT_EQ(0, run("minisign", {"-G", "-W", "-p", publicKey, "-s", secretKey}).exitCode);
    const ProgramRun made = makeRelease("2.1.0.0", "2.2.0.0", {"--signing-key", secretKey});
    ASSERT_EQ(0, made.exitCode) << made.output;

    const struct {
        std::string archive;
        std::string version;
    } cases[] = {{"vespraconnectorinstaller.zip", "2.2.0.0"}, {"linux64.zip", "2.1.0.0"}, {"common.zip", "2.1.0.0"}};
    for (const auto& c : cases) {
        const std::string archive = releases() + "/2.2.0.0/" + c.archive;
        // -Q prints the trusted comment once the signature and the comment check out.
        const ProgramRun verified = run("minisign", {"-V", "-Q", "-p", publicKey, "-m", archive}, true);
        EXPECT_EQ(0, verified.exitCode) << c.archive << ": " << verified.output;
        EXPECT_EQ("file:" + c.archive + "\tversion:" + c.version + "\n", verified.output);
    }
}

TEST_F(ReleasePackagingTest, WithoutASigningKeyTheReleaseIsUnsignedAndSaysSo) {
    const ProgramRun made = makeRelease("2.0.0.0", "2.0.0.0");
    ASSERT_EQ(0, made.exitCode) << made.output;
    EXPECT_NE(std::string::npos, made.output.find("not signed")) << made.output;
    std::vector<std::string> files;
    Poco::File(releases() + "/2.0.0.0").list(files);
    for (const auto& file : files) {
        EXPECT_EQ(std::string::npos, file.find(".minisig")) << file;
    }

    const ProgramRun missing = makeRelease("2.0.0.0", "2.0.0.1", {"--signing-key", folder + "/none.sec"});
    EXPECT_NE(0, missing.exitCode);
    EXPECT_FALSE(Poco::File(releases() + "/2.0.0.1").exists());
}
