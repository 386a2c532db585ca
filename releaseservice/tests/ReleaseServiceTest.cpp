#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/File.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Path.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>
#include "vci/testsupport/Files.h"
#include "vci/testsupport/ReleaseServiceProcess.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::testsupport::ReleaseServiceProcess;
using vci::testsupport::TemporaryFolder;


namespace {

// The refusal test sends the same request under another namespace and expects 400.
const char* const REQUEST_NAMESPACE = "com.quillfern.vci.releasedata";

// Both arguments are pasted into the XML unescaped, so they must hold no markup characters.
std::string requestBody(const std::string& os, const std::string& ns = REQUEST_NAMESPACE) {
    return "<ns:ConnectorInstallerRequest xmlns:ns=\"" + ns +
           "\"><artifactName>vespraconnector</artifactName><os>" + os +
           "</os><installerName>vespraconnector</installerName>"
           "<installerExtension>installer</installerExtension></ns:ConnectorInstallerRequest>";
}

struct Reply {
    int status = 0;
    std::string body;
};

struct Call {
    std::string method;
    std::string uri;
    std::string contentType;
    std::string clientString;
    std::string body;
    Poco::Int64 declaredLength = -1;  // a length other than the body's
    std::vector<std::pair<std::string, std::string>> headers = {};
};

Reply send(unsigned short port, const Call& call) {
    Poco::Net::HTTPClientSession session("127.0.0.1", port);
    Poco::Net::HTTPRequest request(call.method, call.uri, Poco::Net::HTTPMessage::HTTP_1_1);
    if (!call.contentType.empty()) {
        request.setContentType(call.contentType);
    }
    if (!call.clientString.empty()) {
        request.set("x-qf-clientstring", call.clientString);
    }
    request.set("Accept-Language", "en_US");
    for (const auto& [name, value] : call.headers) request.set(name, value);
    request.setContentLength64(call.declaredLength >= 0 ? call.declaredLength
                                                        : static_cast<Poco::Int64>(call.body.size()));
    session.sendRequest(request) << call.body;
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    Reply reply;
    reply.status = response.getStatus();
    Poco::StreamCopier::copyToString(in, reply.body);
    return reply;
}

Call releaseDataCall(const std::string& body) {
    return {"POST", "/releasedata/VCI/latest", "application/xml", "VCI", body};
}

Reply get(unsigned short port, const std::string& uri) { return send(port, {"GET", uri, "", "", "", -1}); }

// Gives the texts in document order, which lets callers check the order of elements as well. The
// caller owns the list from getElementsByTagName, so the AutoPtr has to release it.
std::vector<std::string> texts(Poco::XML::Document& document, const std::string& name) {
    std::vector<std::string> result;
    Poco::AutoPtr<Poco::XML::NodeList> nodes = document.getElementsByTagName(name);
    for (unsigned long i = 0; i < nodes->length(); ++i) {
        result.push_back(nodes->item(i)->innerText());
    }
    return result;
}

// Counts lines, not occurrences: a line that holds the part twice adds one.
std::size_t countLines(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        count += line.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
}

}  // namespace

class ReleaseServiceTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so folder must stay declared
    // before base, and base before root.
    ReleaseServiceTest() : base(folder.path()), root(base + "/releases") {
        Poco::File(root).createDirectories();
        // Lies beside the releases folder, not in it, and link.zip below points to it. A reply
        // that holds this text shows that the service read outside its root.
        write(base + "/secret.txt", "top secret");
        // 1.2.10.0 is newer than 1.2.9.0 by number though not by text; 9.9.9.9
        // lacks its installer and 1.3.0 is not a version: neither is offered.
        for (const std::string version : {"1.2.9.0", "1.2.10.0"}) {
            // Each file's content names both the file and its version, so a download from the
            // wrong release is noticed.
            for (const std::string file : {"vespraconnectorinstaller.zip", "linux64.zip", "common.zip"}) {
                write(root + "/" + version + "/" + file, file + " of " + version);
            }
        }
        write(root + "/1.2.10.0/linux64.zip.minisig", "signature");
        write(root + "/9.9.9.9/linux64.zip", "incomplete");
        write(root + "/1.3.0/vespraconnectorinstaller.zip", "not a version");
        write(root + "/1.3.0/linux64.zip", "not a version");
        ::symlink((base + "/secret.txt").c_str(), (root + "/1.2.10.0/link.zip").c_str());
    }

    // Creates missing parent folders and replaces existing content. The stream is a temporary,
    // closed at the end of its statement, so the file is complete when this returns.
    static void write(const std::string& path, const std::string& content) {
        Poco::File(Poco::Path(path).parent()).createDirectories();
        std::ofstream(path, std::ios::binary) << content;
    }

    TemporaryFolder folder;
    std::string base;
    std::string root;
};

TEST_F(ReleaseServiceTest, AnswersWithNewestReleaseByNumberAndServesItsFiles) {
    ReleaseServiceProcess service(root);
    const Reply reply = send(service.port(), releaseDataCall(requestBody("linux64")));
    ASSERT_EQ(200, reply.status) << reply.body;

    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(reply.body);
    EXPECT_EQ("ns2:ConnectorInstallerResponse", document->documentElement()->nodeName());
    // Comparing the whole list also checks that the element occurs exactly once.
    EXPECT_EQ(std::vector<std::string>{"1.2.10.0"}, texts(*document, "latestVersion"));
    // The fixture has no delta files, and the element must then be absent, not empty.
    EXPECT_EQ(nullptr, document->documentElement()->getChildElement("deltas")) << reply.body;
    const std::string releaseUrl = service.baseUrl() + "releases/1.2.10.0/";
    EXPECT_EQ((std::vector<std::string>{releaseUrl + "vespraconnectorinstaller.zip", releaseUrl + "common.zip",
                                        releaseUrl + "linux64.zip"}),
              texts(*document, "url"));

    for (const std::string file : {"vespraconnectorinstaller.zip", "common.zip", "linux64.zip"}) {
        const Reply download = get(service.port(), Poco::URI(releaseUrl + file).getPathAndQuery());
        EXPECT_EQ(200, download.status);
        EXPECT_EQ(file + " of 1.2.10.0", download.body);
    }
    // Files beside the archives, such as signatures, are served too.
    EXPECT_EQ("signature", get(service.port(), "/releases/1.2.10.0/linux64.zip.minisig").body);

    // Each request is logged by its own handler thread once answered, so the
    // lines may come in any order and a little after the answers.
    ASSERT_TRUE(service.waitForLog("linux64.zip.minisig"));
    // The line awaited above shows only that one of four downloads was logged: three archives and
    // the signature. This polls at most 500 times 10 ms, about 5 seconds, and leaves the verdict
    // to the counts below.
    for (int i = 0; i < 500 && countLines(service.log(), "GET /releases/1.2.10.0/") < 4u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string log = service.log();
    EXPECT_EQ(1u, countLines(log, "POST /releasedata/VCI/latest 200"));
    // The downloads are sent without a client string, so only the POST can produce this line.
    EXPECT_EQ(1u, countLines(log, "client=VCI lang=en_US"));
    EXPECT_EQ(4u, countLines(log, "GET /releases/1.2.10.0/"));
}

// Behind a reverse proxy the reply's URLs lead back to the proxy, by the host
// and scheme it passes on; a service not told so ignores what anyone sends.
TEST_F(ReleaseServiceTest, NamesTheProxysHostOnlyWhenToldItRunsBehindOne) {
    ReleaseServiceProcess straight(root);
    ReleaseServiceProcess behind(root, {"--behind-proxy"});
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const Headers forwarded{{"Host", "cdn.example:8443"}, {"X-Forwarded-Proto", "https"}};
    const struct {
        const char* what;
        ReleaseServiceProcess& service;
        Headers headers;
        int status;
        std::string installerUrl;  // "" for the service's own
    } cases[] = {
        {"not behind a proxy", straight, {{"X-Forwarded-Host", "cdn.example"}, {"X-Forwarded-Proto", "https"}}, 200, ""},
        {"the host and scheme passed on", behind, forwarded, 200, "https://cdn.example:8443/"},
        {"the first forwarded host", behind, {{"X-Forwarded-Host", "a.example, b.example"}}, 200, "http://a.example/"},
        {"an IPv6 host", behind, {{"Host", "[::1]:8080"}}, 200, "http://[::1]:8080/"},
        {"no header but the client's own Host", behind, {}, 200, ""},
        {"a host that would change the URL's path", behind, {{"X-Forwarded-Host", "evil.example/x?"}}, 400, ""},
        {"a host with markup", behind, {{"Host", "a<b>"}}, 400, ""},
        {"a port out of range", behind, {{"Host", "a.example:70000"}}, 400, ""},
        {"an unknown scheme", behind, {{"X-Forwarded-Proto", "javascript"}}, 400, ""},
    };
    for (const auto& c : cases) {
        Call call = releaseDataCall(requestBody("linux64"));
        call.headers = c.headers;
        const Reply reply = send(c.service.port(), call);
        ASSERT_EQ(c.status, reply.status) << c.what << ": " << reply.body;
        if (c.status != 200) continue;
        Poco::XML::DOMParser parser;
        Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(reply.body);
        const std::string base = c.installerUrl.empty() ? c.service.baseUrl() : c.installerUrl;
        EXPECT_EQ(base + "releases/1.2.10.0/vespraconnectorinstaller.zip", texts(*document, "url").at(0)) << c.what;
    }
}

// The service keeps its answer while the folders it rests on stay as they were:
// folders still for an hour, then a release added, completed and taken away.
TEST_F(ReleaseServiceTest, KeptAnswerFollowsEveryChangeOfTheReleases) {
    namespace fs = std::filesystem;
    // Each time to a later past minute: a time set back to the very one kept
    // would hide the change.
    int settled = 0;
    const auto settle = [&] {
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::minutes(++settled);
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_directory()) fs::last_write_time(entry.path(), past);
        }
        fs::last_write_time(root, past);
    };
    const auto latest = [](ReleaseServiceProcess& service) {
        const Reply reply = send(service.port(), releaseDataCall(requestBody("linux64")));
        const std::size_t start = reply.body.find("<latestVersion>");
        if (reply.status != 200 || start == std::string::npos) return "status " + std::to_string(reply.status);
        return reply.body.substr(start + 15, reply.body.find('<', start + 15) - start - 15);
    };
    settle();
    ReleaseServiceProcess service(root);
    EXPECT_EQ(latest(service), "1.2.10.0");
    EXPECT_EQ(latest(service), "1.2.10.0");

    // Added beside the others; and the incomplete 9.9.9.9 completed.
    for (const std::string file : {"vespraconnectorinstaller.zip", "linux64.zip"}) write(root + "/1.2.11.0/" + file, file);
    EXPECT_EQ(latest(service), "1.2.11.0");
    settle();
    EXPECT_EQ(latest(service), "1.2.11.0");
    write(root + "/9.9.9.9/vespraconnectorinstaller.zip", "now complete");
    EXPECT_EQ(latest(service), "9.9.9.9");
    settle();
    EXPECT_EQ(latest(service), "9.9.9.9");

    // Taken away: a file of the newest, then the whole folder of the next.
    fs::remove(root + "/9.9.9.9/linux64.zip");
    EXPECT_EQ(latest(service), "1.2.11.0");
    settle();
    EXPECT_EQ(latest(service), "1.2.11.0");
    fs::remove_all(root + "/1.2.11.0");
    EXPECT_EQ(latest(service), "1.2.10.0");
    // A delta completed in the kept newest release is named at once.
    settle();
    EXPECT_EQ(latest(service), "1.2.10.0");
    for (const std::string file : {"delta-1.2.9.0-common.zip", "delta-1.2.9.0-linux64.zip", "delta-1.2.9.0-linux64-manifest.json"}) {
        write(root + "/1.2.10.0/" + file, file);
    }
    const Reply withDelta = send(service.port(), releaseDataCall(requestBody("linux64")));
    EXPECT_NE(withDelta.body.find("<delta from=\"1.2.9.0\">"), std::string::npos) << withDelta.body;
}

TEST_F(ReleaseServiceTest, PrettyReplyPutsLineBreaksBetweenElements) {
    ReleaseServiceProcess service(root, {"--pretty"});
    const Reply reply = send(service.port(), releaseDataCall(requestBody("linux64")));
    ASSERT_EQ(200, reply.status);
    // Checks the raw text, because the line break and the indentation are themselves what is
    // tested.
    EXPECT_NE(std::string::npos, reply.body.find("<ns2:Connector>\n    <url>"));
}

TEST_F(ReleaseServiceTest, ListsTheCompleteDeltasOfTheAskedPlatformNewestFirstAndServesThem) {
    // For linux64 complete: from 1.1.9.0 and 1.1.10.0 (the newer by number, not by
    // text); 1.1.8.0 lacks its manifest, 1.1.x is no version, 1.1.7.0 is for win64
    // only. The older release's delta is not the newest release's.
    const std::string release = root + "/1.2.10.0/";
    const auto writeDelta = [&](const std::string& folder, const std::string& from, const std::string& platform,
                                bool withManifest) {
        for (const std::string part : {std::string("common"), platform}) {
            write(folder + "delta-" + from + "-" + part + ".zip", part + " delta from " + from);
        }
        if (withManifest) {
            write(folder + "delta-" + from + "-" + platform + "-manifest.json", platform + " manifest from " + from);
        }
    };
    writeDelta(release, "1.1.9.0", "linux64", true);
    writeDelta(release, "1.1.10.0", "linux64", true);
    writeDelta(release, "1.1.8.0", "linux64", false);
    writeDelta(release, "1.1.x", "linux64", true);
    writeDelta(release, "1.1.7.0", "win64", true);
    writeDelta(root + "/1.2.9.0/", "1.1.6.0", "linux64", true);
    // Makes the newest release available for win64 too; without this archive the win64 request
    // would get 404, as in the refusal test.
    write(release + "win64.zip", "win64.zip of 1.2.10.0");

    struct Listed {
        std::string from;
        std::vector<std::string> files;  // manifest, then the packages
        bool operator==(const Listed& other) const { return from == other.from && files == other.files; }
    };
    const auto listed = [](const std::string& body, const std::string& releaseUrl) {
        Poco::XML::DOMParser parser;
        Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(body);
        Poco::XML::Element* deltas = document->documentElement()->getChildElement("deltas");
        std::vector<Listed> result;
        for (Poco::XML::Node* node = deltas ? deltas->firstChild() : nullptr; node; node = node->nextSibling()) {
            // The pretty reply has whitespace text nodes between the elements; the cast gives null
            // for them and they are skipped.
            auto* delta = dynamic_cast<Poco::XML::Element*>(node);
            if (delta == nullptr) {
                continue;
            }
            EXPECT_EQ("delta", delta->nodeName());
            Listed entry{delta->getAttribute("from"), {}};
            for (Poco::XML::Node* child = delta->firstChild(); child; child = child->nextSibling()) {
                if (child->nodeType() == Poco::XML::Node::ELEMENT_NODE) {
                    const std::string url = child->innerText();
                    EXPECT_EQ(0u, url.find(releaseUrl)) << url;
                    entry.files.push_back(child->nodeName() + " " + url.substr(releaseUrl.size()));
                }
            }
            result.push_back(entry);
        }
        return result;
    };
    // Fixes the order within a delta as well: manifest, common package, platform package.
    const auto expected = [](const std::string& from, const std::string& platform) {
        const std::string name = "delta-" + from + "-";
        return Listed{from,
                      {"manifest " + name + platform + "-manifest.json", "package " + name + "common.zip",
                       "package " + name + platform + ".zip"}};
    };

    // Both layouts must list the same deltas, so indentation may not change the content.
    for (const bool pretty : {false, true}) {
        ReleaseServiceProcess service(root, pretty ? std::vector<std::string>{"--pretty"} : std::vector<std::string>{});
        const std::string releaseUrl = service.baseUrl() + "releases/1.2.10.0/";
        const Reply linux = send(service.port(), releaseDataCall(requestBody("linux64")));
        ASSERT_EQ(200, linux.status) << linux.body;
        const std::vector<Listed> linuxDeltas = listed(linux.body, releaseUrl);
        EXPECT_TRUE((std::vector<Listed>{expected("1.1.10.0", "linux64"), expected("1.1.9.0", "linux64")}) ==
                    linuxDeltas)
            << linux.body;
        const Reply windows = send(service.port(), releaseDataCall(requestBody("win64")));
        ASSERT_EQ(200, windows.status) << windows.body;
        EXPECT_TRUE(std::vector<Listed>{expected("1.1.7.0", "win64")} == listed(windows.body, releaseUrl))
            << windows.body;

        // The files are the same in both layouts, so downloading them once is enough.
        if (!pretty) {
            for (const auto& delta : linuxDeltas) {
                for (const auto& file : delta.files) {
                    const std::string name = file.substr(file.find(' ') + 1);
                    const Reply download = get(service.port(), Poco::URI(releaseUrl + name).getPathAndQuery());
                    EXPECT_EQ(200, download.status) << name;
                    EXPECT_EQ(vci::testsupport::readFile(release + name), download.body) << name;
                }
            }
        }
    }
}

TEST_F(ReleaseServiceTest, RefusesRequestsThatDoNotFitAndNeverLeavesTheFolder) {
    ReleaseServiceProcess service(root);
    struct Case {
        Call call;
        int status;
    };
    // The bodies cover cut-off XML, an external entity naming secret.txt, a foreign namespace and
    // missing fields. The win64 request is well formed but gets 404, since no release here has
    // win64.zip. The paths try to climb out of the root with plain "..", with "%2F" for the slash
    // and through the symbolic link. The file under 1.3.0 does exist, yet its folder is not a
    // version and must not be served.
    const std::vector<Case> cases = {
        {{"GET", "/releasedata/VCI/latest", "", "", ""}, 405},
        {{"POST", "/releasedata/VCI/latest", "text/plain", "VCI", requestBody("linux64")}, 415},
        {{"POST", "/releasedata/VCI/latest", "application/xml", "", requestBody("linux64")}, 400},
        {releaseDataCall("<ns:ConnectorInstallerRequest xmlns:ns=\"x\"><os>"), 400},
        {releaseDataCall("<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + base + "/secret.txt\">]><a>&e;</a>"), 400},
        {releaseDataCall(requestBody("linux64", "org.example.other")), 400},
        {releaseDataCall("<ns:ConnectorInstallerRequest xmlns:ns=\"" + std::string(REQUEST_NAMESPACE) +
                         "\"><os>linux64</os></ns:ConnectorInstallerRequest>"),
         400},
        {releaseDataCall(requestBody("win64")), 404},
        {{"POST", "/releasedata/VCI/latest", "application/xml", "VCI", "<", 100 * 1024 * 1024}, 413},
        {{"GET", "/releases/../../etc/passwd", "", "", ""}, 404},
        {{"GET", "/releases/1.2.10.0/../../secret.txt", "", "", ""}, 404},
        {{"GET", "/releases/1.2.10.0/..%2F..%2Fsecret.txt", "", "", ""}, 404},
        {{"GET", "/releases/..%2Fsecret.txt", "", "", ""}, 404},
        {{"GET", "/releases/1.2.10.0/link.zip", "", "", ""}, 404},
        {{"GET", "/releases/1.2.10.0/missing.zip", "", "", ""}, 404},
        {{"GET", "/releases/1.2.10.0/", "", "", ""}, 404},
        {{"GET", "/releases/1.3.0/linux64.zip", "", "", ""}, 404},
        {{"POST", "/releases/1.2.10.0/common.zip", "", "", ""}, 405},
        {{"GET", "/elsewhere", "", "", ""}, 404},
    };
    for (const auto& c : cases) {
        const Reply reply = send(service.port(), c.call);
        EXPECT_EQ(c.status, reply.status) << c.call.method << " " << c.call.uri << " " << c.call.body.substr(0, 80)
                                          << "\n" << service.log();
        // Checked apart from the status, so that an error reply quoting the file's content fails
        // too.
        EXPECT_EQ(std::string::npos, reply.body.find("top secret")) << c.call.uri;
    }
    // After all the refusals the same process must still answer a good request.
    EXPECT_EQ(200, send(service.port(), releaseDataCall(requestBody("linux64"))).status);
}

TEST_F(ReleaseServiceTest, SurvivesMalformedHttpAndClientsThatHangUpMidDownload) {
    {
        // Replaces the fixture's small archive with 64 blocks of 1 MiB, 67108864 bytes, so that
        // the service is still sending when the client hangs up. The enclosing block closes the
        // file before the service starts.
        std::ofstream big(root + "/1.2.10.0/linux64.zip", std::ios::binary | std::ios::trunc);
        const std::string block(1 << 20, 'z');
        for (int i = 0; i < 64; ++i) {
            big << block;
        }
    }
    ReleaseServiceProcess service(root);
    {
        Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", service.port()));
        const std::string garbage = "\x01\x02 not http at all\r\n\r\n";
        socket.sendBytes(garbage.data(), static_cast<int>(garbage.size()));
        char buffer[256];
        // Waits until the service answers or closes the connection; which of the two happens is
        // left open.
        socket.receiveBytes(buffer, sizeof(buffer));
    }
    {
        Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", service.port()));
        const std::string request = "GET /releases/1.2.10.0/linux64.zip HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        socket.sendBytes(request.data(), static_cast<int>(request.size()));
        char buffer[4096];
        // Receiving something first makes sure that the download has begun before the socket is
        // closed.
        ASSERT_GT(socket.receiveBytes(buffer, sizeof(buffer)), 0);
        socket.close();
    }
    EXPECT_TRUE(service.waitForLog("client went away")) << service.log();
    // Neither the garbage nor the broken download may keep the service from answering others.
    EXPECT_EQ(200, send(service.port(), releaseDataCall(requestBody("linux64"))).status);
    // Asks for a normal end: a process that had crashed earlier would not give exit code 0.
    EXPECT_EQ(0, service.stop());
}

TEST(ReleaseServiceCommandLine, RefusesBadArgumentsAndMissingFolders) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    // A root that surely does not exist: one inside a fresh folder.
    TemporaryFolder folder;
    // Exit code 2 stands for arguments that do not fit: none, no port, a port above 65535, or
    // --tls with one value in place of certificate and key. Code 1 stands for well-formed
    // arguments whose folder is missing.
    const std::vector<Case> cases = {
        {{}, 2},
        {{"--root", "/"}, 2},
        {{"--root", "/", "--port", "70000"}, 2},
        {{"--root", "/", "--port", "0", "--tls", "cert-only"}, 2},
        {{"--root", folder.join("missing"), "--port", "0"}, 1},
    };
    for (const auto& c : cases) {
        Poco::Pipe errors;
        Poco::ProcessHandle handle = Poco::Process::launch(VCI_RELEASE_SERVICE, c.arguments, nullptr, nullptr, &errors);
        // Standard error is read to its end before the wait, since a child blocked on a full pipe
        // would never exit.
        Poco::PipeInputStream drain(errors);
        std::string text;
        Poco::StreamCopier::copyToString(drain, text);
        EXPECT_EQ(c.exitCode, handle.wait()) << text;
    }
}
