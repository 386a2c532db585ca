#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/File.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <Poco/TemporaryFile.h>
#include <Poco/URI.h>
#include "vci/testsupport/Archives.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/ReleaseServiceProcess.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::testsupport::readFile;
using vci::testsupport::sha256Of;
using vci::testsupport::ReleaseServiceProcess;
using vci::testsupport::TemporaryFolder;
namespace fs = std::filesystem;


namespace {

// What a finished child process leaves: its exit code and the text read from its pipe.
struct ProgramRun {
    int exitCode;
    std::string output;
};

// withErrors gathers standard error into the output too.
ProgramRun run(const std::string& program, const std::vector<std::string>& arguments, bool withErrors = false) {
    // One pipe serves both streams when withErrors is set, so messages and normal output arrive in
    // one text. Without it, standard error is not captured and cannot mix into the bytes that
    // entryOf() returns.
    Poco::Pipe output;
    Poco::ProcessHandle handle =
        Poco::Process::launch(program, arguments, nullptr, &output, withErrors ? &output : nullptr);
    Poco::PipeInputStream stream(output);
    std::string text;
    // Reads to the end of the stream before waiting. A child that fills the pipe blocks until
    // someone reads, so calling wait() first could hang on large output.
    Poco::StreamCopier::copyToString(stream, text);
    return {handle.wait(), text};
}

// One entry of an archive, read with unzip(1).
std::string entryOf(const std::string& archive, const std::string& entry) {
    // -p writes the entry's bare bytes to standard output, without file names or progress lines,
    // so the result can be compared or saved as it is.
    const ProgramRun result = run("unzip", {"-p", archive, entry});
    EXPECT_EQ(0, result.exitCode) << archive << " " << entry;
    return result.output;
}

// The zipinfo line of an entry: mode, host system, size, name.
std::string zipinfoLine(const std::string& archive, const std::string& entry) {
    // Naming the entry makes zipinfo print its line alone, without the archive header, so a test
    // can check the mode at position 0.
    const ProgramRun result = run("zipinfo", {archive, entry});
    EXPECT_EQ(0, result.exitCode) << archive << " " << entry;
    return result.output;
}

// Sends a release-data request to the local service and returns the reply body. A status other
// than 200 marks the test as failed but does not stop it; the body is returned all the same and
// shown in the failure message.
std::string post(unsigned short port, const std::string& body) {
    Poco::Net::HTTPClientSession session("127.0.0.1", port);
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/releasedata/VCI/latest",
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    request.setContentType("application/xml");
    request.set("x-qf-clientstring", "VCI");
    // The length has to be set before sendRequest(), which writes the headers; the body follows on
    // the stream it returns.
    request.setContentLength64(static_cast<Poco::Int64>(body.size()));
    session.sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    std::string reply;
    Poco::StreamCopier::copyToString(session.receiveResponse(response), reply);
    EXPECT_EQ(200, response.getStatus()) << reply;
    return reply;
}

// Fetches a URL over plain HTTP into a file. ASSERT leaves just this function, so after a failed
// download the calling test goes on unless it checks for failure itself.
void download(const std::string& url, const std::string& target) {
    const Poco::URI uri(url);
    Poco::Net::HTTPClientSession session(uri.getHost(), uri.getPort());
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, uri.getPathAndQuery(),
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    ASSERT_EQ(200, response.getStatus()) << url;
    // Opened after the status check, so a refused download creates no file; binary mode keeps
    // archive bytes unchanged.
    std::ofstream out(target, std::ios::binary);
    Poco::StreamCopier::copyStream(in, out);
}

// The regular files below a folder: content and permission bits by relative path.
struct FileState {
    std::string content;
    unsigned mode;
};
using Tree = std::map<std::string, FileState>;

// Reads a folder into a map keyed by relative path with forward slashes, such as
// "props/generated.properties". Directories are left out, so an empty one makes no difference
// between two trees. The map keeps its keys sorted, which the manifest check relies on.
Tree snapshot(const fs::path& folder) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            // The mask keeps the nine permission bits and drops set-user-ID and similar ones, so
            // 0100755 and 0755 would count as the same mode.
            tree[entry.path().lexically_relative(folder).generic_string()] = {
                readFile(entry.path()), static_cast<unsigned>(entry.status().permissions()) & 0777u};
        }
    }
    return tree;
}

// The paths where two trees differ, empty when they are the same; the contents
// are whole programs, too big for a failure message.
std::string differences(const Tree& actual, const Tree& expected) {
    // Compares in both directions: the first loop finds extra and changed files, the second finds
    // missing ones. A path whose content and mode both differ is reported once, for its content.
    std::string result;
    for (const auto& [path, state] : actual) {
        const auto other = expected.find(path);
        if (other == expected.end()) {
            result += "unexpected " + path + "\n";
        } else if (other->second.content != state.content) {
            result += "content of " + path + "\n";
        } else if (other->second.mode != state.mode) {
            result += "mode of " + path + "\n";
        }
    }
    for (const auto& [path, state] : expected) {
        result += actual.count(path) == 0 ? "missing " + path + "\n" : "";
    }
    return result;
}

// Unpacks packages into the target as the installer does: each package's inner
// archive, one after the other, later files replacing earlier ones.
void unpackPackages(const std::vector<std::string>& packages, const fs::path& target, const fs::path& scratch) {
    for (const auto& package : packages) {
        // The folder takes the package's file name, extension included, so common.zip unpacks into
        // "common.zip/common/". The iterator below starts with what is inside, so this folder is
        // not itself taken for an archive.
        const fs::path outer = scratch / fs::path(package).filename();
        // -o replaces existing files without asking; a prompt would leave the test waiting for
        // input.
        ASSERT_EQ(0, run("unzip", {"-q", "-o", package, "-d", outer.string()}).exitCode) << package;
        for (const auto& entry : fs::recursive_directory_iterator(outer)) {
            if (entry.path().extension() != ".zip") {
                continue;
            }
            // Errors are captured as well because the check below has to find the warning about an
            // empty archive, which comes with a nonzero exit code.
            const ProgramRun unpacked = run("unzip", {"-q", "-o", entry.path().string(), "-d", target.string()}, true);
            // An inner archive may hold nothing, which unzip warns about.
            EXPECT_TRUE(unpacked.exitCode == 0 || unpacked.output.find("zipfile is empty") != std::string::npos)
                << entry.path() << ": " << unpacked.output;
        }
    }
}

}  // namespace

class ReleasePackagingTest : public ::testing::Test {
protected:
    // The layout below matters to later tests: they name these paths again when they look into the
    // archives or change the build between two releases.
    ReleasePackagingTest() : folder(temporary.path()) {
        // A connector build of its own: a real program as the connector and its
        // launcher, and a bundle below the plugins path.
        const std::string bin = connector() + "/bin/linux64";
        const std::string bundles =
            bin + "/vespraconnector_installer_plugins/installerhooks/vespraconnector/installerhooksbundle";
        // Creates the whole chain of parent folders, bin/linux64 among them, so the copies that
        // follow have a place to go.
        Poco::File(bundles).createDirectories();
        Poco::File(VCI_RELEASE_SERVICE).copyTo(bin + "/vespraconnector");
        Poco::File(VCI_RELEASE_SERVICE).copyTo(bin + "/vespraconnectorlauncher");
        std::ofstream(bundles + "/libqfvpcinstallerhooksactivator.so") << "bundle";
    }

    // Input and output are kept side by side under the temporary folder, so a finished release is
    // never picked up as part of the connector build.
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

    // A release key pair; the secret key's path.
    std::string makeSigningKey() const {
        // -W creates the key without a password, so neither this step nor the signing stops to ask
        // for one.
        EXPECT_EQ(0, run("minisign", {"-G", "-W", "-p", publicKey(), "-s", folder + "/release.sec"}).exitCode);
        return folder + "/release.sec";
    }
    std::string publicKey() const { return folder + "/release.pub"; }

    // The trusted comment of a file's signature, once signature and comment verify.
    std::string verifiedComment(const std::string& file) const {
        // -Q reduces the output to the trusted comment, so the returned text can be compared
        // whole, line end included.
        const ProgramRun verified = run("minisign", {"-V", "-Q", "-p", publicKey(), "-m", file}, true);
        EXPECT_EQ(0, verified.exitCode) << file << ": " << verified.output;
        return verified.output;
    }

    fs::path unpackedFolder(const std::string& release, const std::string& deltaFrom) const {
        const std::string name = fs::path(release).filename().string();
        return fs::path(folder) / "unpacked" / (deltaFrom.empty() ? name : name + "-delta-" + deltaFrom);
    }

    // The files a release's full packages, or its delta packages from an earlier
    // version, put into a version folder.
    Tree unpacked(const std::string& release, const std::string& deltaFrom = "") const {
        const std::string prefix = deltaFrom.empty() ? "" : "delta-" + deltaFrom + "-";
        const fs::path target = unpackedFolder(release, deltaFrom);
        fs::create_directories(target);
        // The outer packages unpack beside the target, not inside it, or the snapshot would count
        // their inner archives as files of the version.
        fs::create_directories(target.string() + ".packages");
        // The common package goes first, so a path present in both ends up with the linux64
        // content.
        unpackPackages({release + "/" + prefix + "common.zip", release + "/" + prefix + "linux64.zip"}, target,
                       target.string() + ".packages");
        return snapshot(target);
    }

    // Must stay above folder: members are built in declaration order, and folder is initialised
    // from this one's path.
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
    // The parser and getElementsByTagName() hand over ownership, so AutoPtr releases the document
    // and the lists at the end of the test.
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
    // Fixes number and order of the files; the indexes 0 to 2 below depend on it, hence ASSERT and
    // not EXPECT.
    ASSERT_EQ((std::vector<std::string>{folder + "/vespraconnectorinstaller.zip", folder + "/common.zip",
                                        folder + "/linux64.zip"}),
              files);

    const std::string installerProperties = entryOf(files[0], "props/generated.properties");
    // The leading line break makes the key start its line, so a longer key that merely ends in
    // "installer.version" does not match.
    EXPECT_NE(std::string::npos, installerProperties.find("\ninstaller.version=1.10.0.0\n"));
    EXPECT_NE(std::string::npos, installerProperties.find("connector.version=1.9.0.1\n"));

    // Packages are nested, so the inner archive is written to disk before its entries can be read.
    // The unnamed stream closes at the end of the statement, which puts the bytes in the file
    // before unzip opens it.
    std::ofstream(folder + "/inner-common.zip", std::ios::binary)
        << entryOf(files[1], "common/vespraconnector-common.zip");
    EXPECT_NE(std::string::npos,
              entryOf(folder + "/inner-common.zip", "props/generated.properties").find("connector.version=1.9.0.1\n"));
    std::ofstream(folder + "/inner-linux64.zip", std::ios::binary)
        << entryOf(files[2], "linux64/vespraconnector-linux64.zip");
    // "bundle" is the text the fixture wrote into this file, so the content has come through both
    // archive layers unchanged.
    EXPECT_EQ("bundle", entryOf(folder + "/inner-linux64.zip",
                                "bin/linux64/vespraconnector_installer_plugins/installerhooks/vespraconnector/"
                                "installerhooksbundle/libqfvpcinstallerhooksactivator.so"));
}

TEST_F(ReleasePackagingTest, ArchivesRecordUnixModesSoProgramsStayExecutable) {
    ASSERT_EQ(0, makeRelease("2.0.0.0", "2.0.0.0").exitCode);
    const std::string release = releases() + "/2.0.0.0";
    // Unpacks the outer archive alone; the modes under test are those recorded in the inner one.
    ASSERT_EQ(0, run("unzip", {"-q", release + "/linux64.zip", "-d", folder + "/unpacked"}).exitCode);

    const std::string inner = folder + "/unpacked/linux64/vespraconnector-linux64.zip";
    for (const std::string program : {"bin/linux64/vespraconnector", "bin/linux64/vespraconnectorlauncher"}) {
        const std::string line = zipinfoLine(inner, program);
        // Position 0 means the line starts with the mode: a regular file its owner may read, write
        // and execute. The "unx" column names Unix as the host system, which tells an unpacking
        // program to read the attributes as Unix modes.
        EXPECT_EQ(0u, line.find("-rwx")) << line;
        EXPECT_NE(std::string::npos, line.find(" unx ")) << line;
    }
    const std::string properties = zipinfoLine(release + "/vespraconnectorinstaller.zip", "props/generated.properties");
    EXPECT_EQ(0u, properties.find("-rw-")) << properties;
    // Looks at the first ten characters, the file type and nine permission bits. The whole line
    // would not do, since its "unx" column contains an x too.
    EXPECT_EQ(std::string::npos, properties.substr(0, 10).find('x')) << properties;
}

TEST_F(ReleasePackagingTest, RefusesVersionsThatAreNotFourNumbers) {
    // The cases are too few parts, a part that is not a number, a leading letter and a path that
    // would climb out of the folder. Each is tried in both version arguments while the other one
    // is valid, so neither check can stand in for the other.
    for (const std::string version : {"1.2.3", "1.2.3.x", "v1.2.3.4", "../1.2.3.4"}) {
        EXPECT_EQ(2, makeRelease(version, "3.0.0.0").exitCode) << version;
        EXPECT_EQ(2, makeRelease("3.0.0.0", version).exitCode) << version;
    }
    // The output folder must not even exist, so the versions are checked before anything is
    // written.
    EXPECT_FALSE(Poco::File(releases()).exists());
}

TEST_F(ReleasePackagingTest, SignsEveryArchiveForItsNameAndVersion) {
    const std::string publicKey = folder + "/release.pub";
    const std::string secretKey = folder + "/release.sec";
    ASSERT_EQ(0, run("minisign", {"-G", "-W", "-p", publicKey, "-s", secretKey}).exitCode);
    // Connector and installer versions differ on purpose; with equal ones, a signature carrying
    // the wrong version would pass.
    const ProgramRun made = makeRelease("2.1.0.0", "2.2.0.0", {"--signing-key", secretKey});
    ASSERT_EQ(0, made.exitCode) << made.output;

    // The installer archive is signed with the installer version, the two packages with the
    // connector version, though all three lie in the folder named 2.2.0.0.
    const struct {
        std::string archive;
        std::string version;
    } cases[] = {{"vespraconnectorinstaller.zip", "2.2.0.0"}, {"linux64.zip", "2.1.0.0"}, {"common.zip", "2.1.0.0"}};
    for (const auto& c : cases) {
        const std::string archive = releases() + "/2.2.0.0/" + c.archive;
        // -Q prints the trusted comment once the signature and the comment check out.
        const ProgramRun verified = run("minisign", {"-V", "-Q", "-p", publicKey, "-m", archive}, true);
        EXPECT_EQ(0, verified.exitCode) << c.archive << ": " << verified.output;
        // Name and version are separated by a tab. Because the name is part of the signed comment,
        // a valid signature of one archive does not pass for another.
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
        // A warning alone is not enough: no signature file may be left in the folder either.
        EXPECT_EQ(std::string::npos, file.find(".minisig")) << file;
    }

    // A key that was asked for but cannot be found is an error, not a fallback to an unsigned
    // release, and no release folder may remain.
    const ProgramRun missing = makeRelease("2.0.0.0", "2.0.0.1", {"--signing-key", folder + "/none.sec"});
    EXPECT_NE(0, missing.exitCode);
    EXPECT_FALSE(Poco::File(releases() + "/2.0.0.1").exists());
}

TEST_F(ReleasePackagingTest, DeltaCarriesWhatChangedAndWithTheEarlierFilesGivesTheNewVersion) {
    const std::string key = makeSigningKey();
    const fs::path bin = fs::path(connector()) / "bin/linux64";
    const std::string bundle = "bin/linux64/vespraconnector_installer_plugins/installerhooks/vespraconnector/"
                               "installerhooksbundle/libqfvpcinstallerhooksactivator.so";
    std::ofstream(bin / "obsolete.txt") << "removed later";
    ASSERT_EQ(0, makeRelease("1.7.0.10", "1.7.0.10", {"--signing-key", key}).exitCode);

    // One file changes its bytes, one only its mode, one is new, one goes; the
    // connector program stays as it was.
    std::ofstream(bin / "vespraconnectorlauncher", std::ios::trunc) << "a launcher of another release";
    fs::permissions(fs::path(connector()) / bundle, fs::perms(0700));
    std::ofstream(bin / "notes.txt") << "new in this release";
    fs::remove(bin / "obsolete.txt");
    const ProgramRun made =
        makeRelease("1.8.0.0", "1.8.0.0", {"--signing-key", key, "--delta-from", releases() + "/1.7.0.10"});
    ASSERT_EQ(0, made.exitCode) << made.output;
    const std::string release = releases() + "/1.8.0.0";
    const Tree newTree = unpacked(release);
    const Tree earlierTree = unpacked(releases() + "/1.7.0.10");
    const Tree deltaTree = unpacked(release, "1.7.0.10");
    ASSERT_EQ(5u, newTree.size());

    const std::set<std::string> changed = {"bin/linux64/vespraconnectorlauncher", bundle, "bin/linux64/notes.txt",
                                           "props/generated.properties"};

    // The manifest lists every file of the new version, sorted, as it unpacks.
    // A changed file is whole in the delta or, the properties file of a few
    // changed bytes, a patch against the earlier file.
    Poco::JSON::Parser parser;
    const auto manifest = parser.parse(readFile(release + "/delta-1.7.0.10-linux64-manifest.json"))
                              .extract<Poco::JSON::Object::Ptr>();
    EXPECT_EQ("1.8.0.0", manifest->getValue<std::string>("version"));
    EXPECT_EQ("1.7.0.10", manifest->getValue<std::string>("from"));
    EXPECT_EQ("linux64", manifest->getValue<std::string>("platform"));
    const auto files = manifest->getArray("files");
    std::vector<std::string> listed;
    Tree rebuilt;
    std::set<std::string> patched;
    for (std::size_t i = 0; i < files->size(); ++i) {
        const auto file = files->getObject(static_cast<unsigned>(i));
        const std::string path = file->getValue<std::string>("path");
        const std::string source = file->getValue<std::string>("source");
        listed.push_back(path);
        ASSERT_EQ(1u, newTree.count(path)) << path;
        const FileState& state = newTree.at(path);
        EXPECT_EQ(state.content.size(), file->getValue<std::size_t>("size")) << path;
        EXPECT_EQ(sha256Of(state.content), file->getValue<std::string>("sha256")) << path;
        EXPECT_EQ(state.mode, file->getValue<unsigned>("mode")) << path;
        EXPECT_EQ(changed.count(path) == 0, file->getValue<bool>("fromEarlier")) << path;
        EXPECT_EQ(changed.count(path) == 0, source == "earlier") << path;
        if (source == "earlier") {
            rebuilt[path] = earlierTree.at(path);
        } else if (source == "patch") {
            patched.insert(path);
            const FileState& base = earlierTree.at(path);
            EXPECT_EQ(base.content.size(), file->getValue<std::size_t>("baseSize")) << path;
            EXPECT_EQ(sha256Of(base.content), file->getValue<std::string>("baseSha256")) << path;
            const std::string patch = ".delta-patches/" + path + ".zstpatch";
            ASSERT_EQ(1u, deltaTree.count(patch)) << path;
            const std::string baseFile = folder + "/base", patchFile = folder + "/patch", result = folder + "/result";
            vci::testsupport::writeFile(baseFile, base.content);
            vci::testsupport::writeFile(patchFile, deltaTree.at(patch).content);
            ASSERT_EQ(0, run("zstd", {"-q", "-f", "-d", "--patch-from=" + baseFile, patchFile, "-o", result}, true).exitCode);
            rebuilt[path] = {readFile(result), state.mode};
        } else {
            EXPECT_EQ("delta", source) << path;
            ASSERT_EQ(1u, deltaTree.count(path)) << path;
            rebuilt[path] = deltaTree.at(path);
        }
    }
    EXPECT_EQ(std::set<std::string>{"props/generated.properties"}, patched);
    Tree expectedDelta;
    for (const auto& path : changed) {
        if (patched.count(path) == 0) expectedDelta[path] = newTree.at(path);
    }
    for (const auto& [path, state] : deltaTree) {
        if (path.rfind(".delta-patches/", 0) == 0) expectedDelta[path] = state;
    }
    EXPECT_EQ("", differences(deltaTree, expectedDelta));
    std::vector<std::string> expectedPaths;
    for (const auto& [path, state] : newTree) {
        expectedPaths.push_back(path);
    }
    EXPECT_EQ(expectedPaths, listed);
    EXPECT_EQ("", differences(rebuilt, newTree));

    // Each delta package holds its inner archive alone, stored.
    for (const std::string part : {"linux64", "common"}) {
        const std::string package = release + "/delta-1.7.0.10-" + part + ".zip";
        const ProgramRun entries = run("zipinfo", {package});
        EXPECT_NE(std::string::npos, entries.output.find("number of entries: 1\n")) << entries.output;
        EXPECT_NE(std::string::npos, entries.output.find(" stor ")) << entries.output;
        EXPECT_NE(std::string::npos, entries.output.find(" " + part + "/vespraconnector-" + part + ".zip\n"))
            << entries.output;
    }
    for (const std::string file : {"delta-1.7.0.10-linux64.zip", "delta-1.7.0.10-common.zip",
                                   "delta-1.7.0.10-linux64-manifest.json"}) {
        EXPECT_EQ("file:" + file + "\tversion:1.8.0.0\tfrom:1.7.0.10\n", verifiedComment(release + "/" + file));
    }
    std::vector<std::string> earlierFiles;
    Poco::File(releases() + "/1.7.0.10").list(earlierFiles);
    for (const auto& file : earlierFiles) {
        EXPECT_EQ(std::string::npos, file.find("delta")) << file;
    }
}

TEST_F(ReleasePackagingTest, DeltaOfAnUnchangedConnectorHasAnEmptyPlatformPartAndTheSameBytesEachTime) {
    ASSERT_EQ(0, makeRelease("2.0.0.0", "2.0.0.0").exitCode);
    ASSERT_EQ(0, makeRelease("2.0.0.1", "2.0.0.1", {"--delta-from", releases() + "/2.0.0.0"}).exitCode);
    const std::string release = releases() + "/2.0.0.1";
    const Tree delta = unpacked(release, "2.0.0.0");
    // The properties file, with its version changed, travels as a patch.
    ASSERT_EQ(1u, delta.size());
    EXPECT_EQ(1u, delta.count(".delta-patches/props/generated.properties.zstpatch"));
    const std::string empty = unpackedFolder(release, "2.0.0.0").string() +
                              ".packages/delta-2.0.0.0-linux64.zip/linux64/vespraconnector-linux64.zip";
    EXPECT_NE(std::string::npos, run("zipinfo", {empty}, true).output.find("Empty zipfile")) << empty;

    // The same release made again elsewhere: the same deltas, byte for byte.
    const std::string again = folder + "/again";
    ASSERT_EQ(0, run(VCI_MAKE_RELEASE, {"--stage", VCI_STAGE_DIR, "--connector", connector(), "--connector-version",
                                        "2.0.0.1", "--installer-version", "2.0.0.1", "--out", again, "--delta-from",
                                        releases() + "/2.0.0.0"},
                     true)
                     .exitCode);
    for (const std::string file : {"delta-2.0.0.0-linux64.zip", "delta-2.0.0.0-common.zip",
                                   "delta-2.0.0.0-linux64-manifest.json"}) {
        EXPECT_TRUE(readFile(release + "/" + file) == readFile(again + "/2.0.0.1/" + file)) << file;
    }
}

TEST_F(ReleasePackagingTest, DeltaFromRefusesEarlierFoldersItCannotUse) {
    const std::string key = makeSigningKey();
    // Signed, because the folders below depend on having a signature of linux64.zip to copy or
    // leave out.
    ASSERT_EQ(0, makeRelease("3.0.0.0", "3.0.0.0", {"--signing-key", key}).exitCode);
    const std::string earlier = releases() + "/3.0.0.0";
    // A copy whose common package names no version: the package signature does.
    const std::string versionless = folder + "/versionless";
    fs::create_directories(versionless);
    for (const std::string file : {"linux64.zip", "linux64.zip.minisig"}) {
        fs::copy_file(earlier + "/" + file, versionless + "/" + file);
    }
    TemporaryFolder common;
    // Has a property but no connector.version line, so the file can be read and still gives no
    // version.
    common.writeFile("props/generated.properties", "connector.displayname=Connector\n");
    fs::create_directories(folder + "/inner/common");
    // Zips twice to match the real nesting: the properties go into the inner archive, and the
    // folder holding "common/" becomes common.zip.
    vci::testsupport::zipFolder(common.directory(), folder + "/inner/common/vespraconnector-common.zip");
    vci::testsupport::zipFolder(folder + "/inner", versionless + "/common.zip");
    // Without the signature nothing names it.
    const std::string unreadable = folder + "/unreadable";
    fs::create_directories(unreadable);
    fs::copy_file(versionless + "/linux64.zip", unreadable + "/linux64.zip");
    fs::copy_file(versionless + "/common.zip", unreadable + "/common.zip");
    const std::string empty = folder + "/empty";
    fs::create_directories(empty);

    // In turn: an earlier release with the very version being made, a folder without packages, a
    // folder that does not exist, packages whose version cannot be found, and two folders that
    // both resolve to 3.0.0.0. In the last case both deltas would carry the same file names.
    const struct {
        std::string connectorVersion;
        std::vector<std::string> earlier;
        std::string message;
    } refused[] = {
        {"3.0.0.0", {earlier}, "connector version 3.0.0.0"},
        {"3.1.0.0", {empty}, "No linux64.zip and common.zip"},
        {"3.1.0.0", {folder + "/missing"}, "No linux64.zip and common.zip"},
        {"3.1.0.0", {unreadable}, "Cannot read the connector version"},
        {"3.1.0.0", {earlier, versionless}, "Two earlier releases of connector version 3.0.0.0"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> arguments;
        for (const auto& from : c.earlier) {
            // The option is repeated for each folder, so one release can have deltas from several
            // earlier ones.
            arguments.insert(arguments.end(), {"--delta-from", from});
        }
        const ProgramRun made = makeRelease(c.connectorVersion, "3.1.0.0", arguments);
        EXPECT_NE(0, made.exitCode) << c.message;
        EXPECT_NE(std::string::npos, made.output.find(c.message)) << made.output;
        EXPECT_FALSE(Poco::File(releases() + "/3.1.0.0").exists()) << c.message;
    }

    const ProgramRun made = makeRelease("3.1.0.0", "3.1.0.0", {"--delta-from", versionless});
    ASSERT_EQ(0, made.exitCode) << made.output;
    EXPECT_TRUE(fs::is_regular_file(releases() + "/3.1.0.0/delta-3.0.0.0-linux64-manifest.json"));
}

// The Authenticode options sign a Windows stage or nothing: a half pair, a Linux
// platform and a certificate or key that cannot sign end the packaging before a
// release exists, and a key that cannot be read stays out of what it says.
// (Signing the real Windows build is checked with that build, end to end.)
TEST_F(ReleasePackagingTest, CodesignOptionsRefuseWhatCannotSignAndNeverShowTheKey) {
    const std::string stage = folder + "/winstage";
    fs::create_directories(stage + "/bin/win64");
    fs::create_directories(connector() + "/bin/win64");
    fs::copy(std::string(VCI_STAGE_DIR) + "/props", stage + "/props", fs::copy_options::recursive);
    std::ofstream(stage + "/bin/win64/vespraconnectorinstaller.exe") << "MZ";
    const std::string certificate = folder + "/codesign.pem";
    std::ofstream(certificate) << "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    const std::string secret = "U2VjcmV0S2V5TWF0ZXJpYWxOZXZlclNob3du";
    const std::string key = folder + "/codesign.key";
    std::ofstream(key) << "-----BEGIN PRIVATE KEY-----\n" << secret << "\n-----END PRIVATE KEY-----\n";

    const struct {
        std::string platform;
        std::vector<std::string> options;
        int exitCode;
        std::string message;
    } refused[] = {
        {"win64", {"--codesign-cert", certificate}, 2, "go together"},
        {"win64", {"--codesign-key", key}, 2, "go together"},
        {"linux64", {"--codesign-cert", certificate, "--codesign-key", key}, 2, "for Windows platforms"},
        {"win64", {"--codesign-cert", folder + "/none.pem", "--codesign-key", key}, 1, "No code-signing certificate"},
        {"win64", {"--codesign-cert", certificate, "--codesign-key", key}, 1, "Cannot sign"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> arguments = {"--stage", c.platform == "win64" ? stage : std::string(VCI_STAGE_DIR),
                                              "--connector", connector(), "--platform", c.platform,
                                              "--connector-version", "4.0.0.0", "--installer-version", "4.0.0.0",
                                              "--out", releases()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun made = run(VCI_MAKE_RELEASE, arguments, true);
        EXPECT_EQ(c.exitCode, made.exitCode) << c.message << ": " << made.output;
        EXPECT_NE(std::string::npos, made.output.find(c.message)) << made.output;
        EXPECT_EQ(std::string::npos, made.output.find(secret)) << made.output;
        EXPECT_FALSE(Poco::File(releases() + "/4.0.0.0").exists()) << c.message;
        EXPECT_FALSE(Poco::File(releases() + "/4.0.0.0.partial").exists()) << c.message;
    }
}

// Releases are found by the connector version their common package names, not
// by folder name; only earlier ones count, and one --delta-from already names
// stays one delta.
TEST_F(ReleasePackagingTest, DeltaCountAddsTheNewestEarlierReleasesOfTheOutputFolder) {
    const struct {
        std::string connectorVersion;
        std::string installerVersion;
    } earlier[] = {{"4.0.0.0", "4.0.0.0"}, {"4.1.0.0", "4.1.0.0"}, {"4.2.0.0", "4.2.0.0"},
                   {"4.10.0.0", "4.0.5.0"}, {"9.0.0.0", "9.0.0.0"}};
    for (const auto& release : earlier) {
        ASSERT_EQ(0, makeRelease(release.connectorVersion, release.installerVersion).exitCode);
    }
    // A folder that is no release is passed over.
    fs::create_directories(releases() + "/notes");
    std::ofstream(releases() + "/notes/common.zip") << "not an archive";
    std::ofstream(releases() + "/notes/linux64.zip") << "not an archive";

    const auto deltasOf = [this](const std::string& release) {
        std::set<std::string> froms;
        for (const auto& entry : fs::directory_iterator(releases() + "/" + release)) {
            const std::string name = entry.path().filename().string();
            const std::string suffix = "-linux64-manifest.json";
            if (name.rfind("delta-", 0) == 0 && name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                froms.insert(name.substr(6, name.size() - 6 - suffix.size()));
            }
        }
        return froms;
    };

    const ProgramRun two = makeRelease("5.0.0.0", "5.0.0.0", {"--delta-count", "2"});
    ASSERT_EQ(0, two.exitCode) << two.output;
    EXPECT_EQ(deltasOf("5.0.0.0"), (std::set<std::string>{"4.10.0.0", "4.2.0.0"}));

    // Made again with one of them named: the named one and the two newest after it.
    const ProgramRun named = makeRelease("5.0.0.0", "5.0.0.0",
                                         {"--delta-from", releases() + "/4.0.5.0", "--delta-count", "2"});
    ASSERT_EQ(0, named.exitCode) << named.output;
    EXPECT_EQ(deltasOf("5.0.0.0"), (std::set<std::string>{"4.10.0.0", "4.2.0.0", "4.1.0.0"}));

    // More asked for than there are: every earlier release, and the release just
    // made (now in the folder, but of a later version) is none of them.
    const ProgramRun all = makeRelease("4.5.0.0", "4.5.0.0", {"--delta-count", "10"});
    ASSERT_EQ(0, all.exitCode) << all.output;
    EXPECT_EQ(deltasOf("4.5.0.0"), (std::set<std::string>{"4.0.0.0", "4.1.0.0", "4.2.0.0"}));

    EXPECT_NE(0, makeRelease("5.1.0.0", "5.1.0.0", {"--delta-count", "two"}).exitCode);
}
