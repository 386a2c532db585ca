/*
 * Checks the text of the release-data request, the reading of the XML reply into a version, URLs
 * and deltas, and the comparison of installer versions, all without a network. The texts from
 * reply() go straight into parseReleaseDataResponse, or reach isNewerInstallerAvailable through
 * the getReleaseData override of CannedDownloader. Each reply is read by a downloader of its own,
 * so no release data carries over from one case to the next.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include "DownloaderTestSupport.h"
#include "vci/PlatformProfile.h"
#include "ReleaseDataRequest.h"

namespace {

// Both arguments are pasted in unescaped, so connectorChildren must be well-formed XML; an empty
// text gives a Connector element without packages. The ns2 prefix is declared on the root because
// both inner elements use it.
std::string reply(const std::string& latest, const std::string& connectorChildren) {
    return "<ns2:ConnectorInstallerResponse xmlns:ns2=\"urn:x\"><ns2:Installer><latestVersion>" + latest +
           "</latestVersion><url>http://127.0.0.1/i/installer.exe</url></ns2:Installer><ns2:Connector>" +
           connectorChildren + "</ns2:Connector></ns2:ConnectorInstallerResponse>";
}

// Answers the release-data request from a text instead of the network.
class CannedDownloader : public InspectableDownloader {
public:
    // The folder name only satisfies the base constructor, as these tests download nothing. Inside
    // the initializer's parentheses, text is the parameter, not the member.
    explicit CannedDownloader(std::string text) : InspectableDownloader("unused"), text(std::move(text)) {}
    // Counts the calls of getReleaseData, which tells an answer from kept release data apart from
    // one that was asked for again.
    int requests = 0;

protected:
    // The client is never touched, so a test may pass a null pointer.
    std::string getReleaseData(std::shared_ptr<vci::WebServiceClient>&) override {
        ++requests;
        return text;
    }
    // The statement is the downloader tests' concern; these look at the release data alone.
    void acceptReleaseStatement(std::shared_ptr<vci::WebServiceClient>&) override {}

private:
    std::string text;
};

}  // namespace

// The body is checked as plain text, so a change in spacing, attribute order or quoting fails here
// even if the XML means the same.
TEST(ReleaseDataRequest, IsOneLineStartingWithTheRequestTag) {
    const std::string body = vci::buildReleaseDataRequest();
    EXPECT_EQ(std::string::npos, body.find_first_of("\r\n"));
    // Position 0 rules out an XML declaration or white space before the tag.
    EXPECT_EQ(0u, body.find("<ns:ConnectorInstallerRequest xmlns:ns=\"com.quillfern.vci.releasedata\">"));
    EXPECT_NE(std::string::npos, body.find(std::string("<os>") + vci::platform::PLATFORM_TAG + "</os>"));
    EXPECT_NE(std::string::npos, body.find(std::string("<installerExtension>installer") +
                                         vci::platform::EXECUTABLE_SUFFIX + "</installerExtension>"));
    // The last closing tag must start exactly its own length before the end, so nothing may follow
    // it, not even a line break.
    EXPECT_EQ(body.size() - std::string("</ns:ConnectorInstallerRequest>").size(),
              body.rfind("</ns:ConnectorInstallerRequest>"));
}

TEST(ReleaseDataReply, CompactAndPrettyConnectorElementsGiveTheSameUrls) {
    // The URLs are expected in the order of the reply, since the vectors are compared element by
    // element.
    const std::vector<std::string> expected = {"http://h/common.zip", "http://h/linux64.zip"};
    // The second form puts white space between the elements. An XML parser may report that as text
    // nodes, which must not turn up as URLs or hide the real ones.
    for (const std::string children :
         {"<url>http://h/common.zip</url><url>http://h/linux64.zip</url>",
          "\n    <url>http://h/common.zip</url>\n    <url>http://h/linux64.zip</url>\n  "}) {
        InspectableDownloader downloader("unused");
        const auto data = downloader.parseReleaseDataResponse(reply("1.2.3.4", children));
        EXPECT_EQ("1.2.3.4", data.latestVersion);
        EXPECT_EQ("http://127.0.0.1/i/installer.exe", data.installerUrl);
        EXPECT_EQ(expected, data.connectorPackageUrls) << children;
    }
}

TEST(ReleaseDataReply, MissingNodeIsNamedAndMalformedXmlIsTheParsersError) {
    const std::string installer = "<ns2:Installer><latestVersion>1</latestVersion><url>u</url></ns2:Installer>";
    // Each text lacks one node, and missing is the part of the message that must name it. The
    // second case expects the path and not just "url", because url elements also occur under
    // Connector. The last one declares ns2 but leaves the prefix off the root, so the root itself
    // counts as missing.
    const struct {
        std::string text;
        std::string missing;
    } cases[] = {
        {"<ns2:ConnectorInstallerResponse xmlns:ns2=\"urn:x\"><ns2:Installer><url>u</url></ns2:Installer><ns2:Connector/>"
         "</ns2:ConnectorInstallerResponse>",
         "latestVersion"},
        {"<ns2:ConnectorInstallerResponse xmlns:ns2=\"urn:x\"><ns2:Installer><latestVersion>1</latestVersion></ns2:Installer>"
         "<ns2:Connector/></ns2:ConnectorInstallerResponse>",
         "/ns2:Installer/url"},
        {"<ns2:ConnectorInstallerResponse xmlns:ns2=\"urn:x\">" + installer + "</ns2:ConnectorInstallerResponse>", "ns2:Connector"},
        {"<ConnectorInstallerResponse xmlns:ns2=\"urn:x\">" + installer + "<ns2:Connector/></ConnectorInstallerResponse>",
         "ns2:ConnectorInstallerResponse"},
    };
    // Poco::Exception does not derive from std::runtime_error, so a parser error in one of these
    // well-formed texts would escape the catch and fail the test.
    for (const auto& c : cases) {
        InspectableDownloader downloader("unused");
        try {
            downloader.parseReleaseDataResponse(c.text);
            // Records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.missing)) << e.what();
        }
    }
    InspectableDownloader downloader("unused");
    // The root element is never closed, so the text fails as XML before a node can be looked up.
    EXPECT_THROW(downloader.parseReleaseDataResponse("<ns2:ConnectorInstallerResponse>"), Poco::Exception);
}

TEST(InstallerVersionCheck, ComparesNumberByNumberAndAsksOnce) {
    const struct {
        std::string current;
        std::string latest;
        bool newer;
    } cases[] = {
        {"1.2.3.4", "1.2.10.0", true}, {"1.2.9.0", "1.2.10.0", true}, {"2.0.0.0", "1.9.9.9", false},
        {"1.2.3.4", "1.2.3.4", false}, {"1.2", "1.2.0.1", true},      {"1.2.0.1", "1.2", false},
    };
    for (const auto& c : cases) {
        CannedDownloader downloader(reply(c.latest, ""));
        std::shared_ptr<vci::WebServiceClient> noClient;
        EXPECT_EQ(c.newer, downloader.isNewerInstallerAvailable(noClient, c.current)) << c.current << " " << c.latest;
        // The same question again must give the same answer from the data already held, which the
        // request count of 1 confirms.
        EXPECT_EQ(c.newer, downloader.isNewerInstallerAvailable(noClient, c.current));
        EXPECT_EQ(1, downloader.requests);
    }
}

TEST(ReleaseDataReply, DeltasAreReadAndUnusableOnesLeftOut) {
    const std::string full = "<url>http://h/common.zip</url><url>http://h/linux64.zip</url>";
    InspectableDownloader plain("unused");
    // A reply without a deltas element is valid and gives an empty list.
    EXPECT_TRUE(plain.parseReleaseDataResponse(reply("1.2.3.4", full)).deltas.empty());

    const auto delta = [](const std::string& attributes, const std::string& children) {
        return "<delta" + attributes + ">" + children + "</delta>";
    };
    const std::string good = "<manifest>http://h/m.json</manifest>\n <package>http://h/c.zip</package>"
                             "<package>http://h/p.zip</package>";
    // Only the first two of these ten deltas are usable; the second adds white space around its
    // children. The others have, in order: no from, three numbers instead of four, a letter in the
    // version, no manifest, one package, three packages, an empty manifest, two manifests. The
    // unknown element at the end must be passed over as well.
    const std::string deltas =
        "<deltas>\n" + delta(" from=\"1.7.0.10\"", good) + delta(" from=\"1.7.0.9\"", "\n  " + good + "\n") +
        delta("", good) + delta(" from=\"1.7.0\"", good) + delta(" from=\"1.7.0.x\"", good) +
        delta(" from=\"1.7.0.8\"", "<package>http://h/c.zip</package><package>http://h/p.zip</package>") +
        delta(" from=\"1.7.0.7\"", "<manifest>http://h/m.json</manifest><package>http://h/c.zip</package>") +
        delta(" from=\"1.7.0.6\"", good + "<package>http://h/x.zip</package>") +
        delta(" from=\"1.7.0.5\"", "<manifest></manifest><package>a</package><package>b</package>") +
        delta(" from=\"1.7.0.4\"", good + "<manifest>http://h/other.json</manifest>") + "<other/></deltas>";
    const std::string text = reply("1.2.3.4", full);
    // Puts the deltas after Connector as a child of the root, by cutting off the closing tag and
    // adding it again.
    const std::string withDeltas =
        text.substr(0, text.rfind("</ns2:ConnectorInstallerResponse>")) + deltas + "</ns2:ConnectorInstallerResponse>";

    InspectableDownloader downloader("unused");
    const auto data = downloader.parseReleaseDataResponse(withDeltas);
    // The package URLs inside the deltas must not mix with those of the full packages.
    EXPECT_EQ((std::vector<std::string>{"http://h/common.zip", "http://h/linux64.zip"}), data.connectorPackageUrls);
    // Stops the test on a wrong count, because the loop below indexes both entries.
    ASSERT_EQ(2u, data.deltas.size());
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(i == 0 ? "1.7.0.10" : "1.7.0.9", data.deltas[i].from);
        EXPECT_EQ("http://h/m.json", data.deltas[i].manifestUrl);
        EXPECT_EQ((std::vector<std::string>{"http://h/c.zip", "http://h/p.zip"}), data.deltas[i].packageUrls);
    }
}
