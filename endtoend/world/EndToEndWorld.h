#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <Poco/Process.h>

#include "vci/testsupport/HeldFile.h"
#include "vci/testsupport/NginxFront.h"
#include "vci/testsupport/ReleaseServiceProcess.h"

// One user's machine for one test: a copy of the staged installer tree, a home
// folder, a temporary folder, a log file, releases made from this build and the
// release service serving them on loopback. Everything lives in one fresh folder
// that goes with the object, together with any connector still running from it.
class EndToEndWorld {
public:
    // Which build's programs the world runs: this one's, or a Windows build's,
    // run under Wine while the release service and the test stay native.
    struct Programs {
        std::string stageDir;            // holds bin/<platform>/ and props/
        std::string sampleConnectorDir;  // the sample connector's installation tree
        std::string platform;            // the package platform tag
        std::string suffix;              // of program file names
        std::vector<std::string> launcher;  // words before every program
        bool underWine = false;
        // Under Wine: the prefix's own data folder of the user, where the
        // pending-update record lives whatever the environment says. One for
        // every world: the worlds of a Windows build run one at a time.
        std::string wineUserDataDir;
        // Under Wine: the prefix user's temporary folder, which Wine gives its
        // programs in place of the environment's TMPDIR.
        std::string wineTemporaryDir;
        // Under Wine: the prefix's C: drive, which paths below it are given as.
        std::string wineDriveC;
        // Under Wine, when the prefix is one of a user of this name (Wine names the
        // profile after USER when it makes a prefix, and reads USER again whenever
        // its server starts): every program gets it as USER, the worlds lie in
        // the profile, and the installer finds its root there by itself.
        std::string wineUser;
        // The program that holds a file open as a scanner does: empty for this
        // build's own, else the Windows build's.
        std::string fileHolder;
        // The Windows build's test helper programs (priorityprobe.exe, say).
        std::string testProgramsDir;

        static Programs native();
        // The build named by VCI_WINDOWS_BUILD_DIR (a mingw build folder), if any;
        // with `user`, in a prefix of the build's own for that user, made on first use.
        static std::optional<Programs> windowsBuild(const std::string& user = "");
    };

    struct Run {
        int exitCode = -1;
        // What the program wrote, CR LF read as LF (a Windows program ends its lines so).
        std::string out;
        std::string err;
        // The largest resident size of the program and what it waited for, in
        // KiB, as the system counts it for a child (under Wine: Wine's loader).
        long peakResidentKb = 0;
    };

    // `folderName`, when given, names the folder that holds the whole world: the
    // stage, the installation root and the log all lie below it, and so does the
    // profile of a native world (Wine keeps the prefix's own). A world of a
    // prefix with a user of its own lies in that user's profile.
    explicit EndToEndWorld(const Programs& programs = Programs::native(), const std::string& folderName = "");
    ~EndToEndWorld();
    EndToEndWorld(const EndToEndWorld&) = delete;
    EndToEndWorld& operator=(const EndToEndWorld&) = delete;

    // The versions the staged tree carries.
    std::string builtConnectorVersion() const { return builtConnector; }
    std::string builtInstallerVersion() const { return builtInstaller; }

    struct ReleaseOptions {
        // The connector tree released: the built sample connector when empty.
        std::string connectorDir;
        // Earlier release folders the release gets delta packages from.
        std::vector<std::string> deltaFrom;
        // Also deltas from this many of the newest earlier releases the world has made.
        int deltaCount;  // no initializer here, which the default argument below would not allow; a brace list leaving it out gives 0
        // A code-signing certificate and its key (PEM files) for the
        // Authenticode signatures of a Windows build's programs; none when empty.
        std::string codesignCertificate;
        std::string codesignKey;
    };
    // Makes a release of this build with the given versions; returns its folder.
    std::string makeRelease(const std::string& connectorVersion, const std::string& installerVersion,
                            const ReleaseOptions& options = {});
    // Writes the release's statement anew (release-statement.py), signed with
    // the world's release key unless the options name another --secret-key;
    // the options (--serial, --signed-at, --expiry, --installer-version, ...)
    // make it lie.
    void restate(const std::string& release, const std::vector<std::string>& options = {});
    // Re-signs the newest release's statement as the daily pipeline does
    // (resign-statement.sh); returns what the script printed.
    std::string resignNewestStatement();
    // A fresh copy of the built sample connector, this world's own, to change before releasing it.
    std::string copyOfSampleConnector(const std::string& name);
    // Signs the releases with another world's release key from now on, which
    // this world's build then trusts: the two worlds' releases are then the same.
    void useReleaseKeyOf(const EndToEndWorld& other);
    // Serves the releases; with `--tls CERT KEY` among the arguments over HTTPS.
    void startService(const std::vector<std::string>& arguments = {});
    // What serves the releases to the programs: the release service alone, or
    // nginx on loopback, which hands the release-data request to the service
    // behind it (over HTTP only). Takes effect with the next startService.
    enum class Server { ReleaseService, Nginx };
    void serveBy(Server server);
    static std::string nameOf(Server server);
    // Points the programs at this URL in place of the server's (a relay in
    // front of it, or a server that lies); empty: at the server again.
    void setServiceUrl(const std::string& url) { serviceUrl = url; }
    // The base URL of what answers the programs first: nginx, or the service.
    std::string serverUrl() const;
    // One line per request the programs made, by whichever answered them: the
    // service's log, or nginx's access log when it stands in front.
    std::string requestLog() const;
    // Makes the world's programs trust the CA certificate (PEM) as a root: through
    // SSL_CERT_FILE natively; under Wine in the prefix user's root store, where a
    // Windows user adds a root, taken out again when the world goes.
    void trustRoot(const std::string& caFile);
    // What the build trusts: a minisign public key line, or "" for a build without one.
    void setBuildPublicKey(const std::string& key);
    // The publisher a Windows installer requires of the installer it hands over
    // to; "" for a build that requires none.
    void setBuildWindowsPublisher(const std::string& publisher);
    // The connector version the staged installer believes it installs.
    void setBuiltConnectorVersion(const std::string& version);
    static std::string publicKeyLine(const std::string& publicKeyFile);
    // Signs an archive with a minisign secret key and the given trusted comment.
    static void sign(const std::string& archive, const std::string& secretKey, const std::string& trustedComment);
    vci::testsupport::ReleaseServiceProcess& service() { return *releaseService; }
    vci::testsupport::NginxFront& nginx() { return *nginxFront; }

    // Runs the staged installer, or another installer program, with this world's
    // environment and waits for it. An unreachable service is used when none runs.
    Run runInstaller(const std::vector<std::string>& arguments);
    Run runProgram(const std::string& program, const std::vector<std::string>& arguments);
    // Starts the staged installer without waiting for it, with this world's
    // environment changed by `variables` (an empty value unsets one); returns
    // its process id. Installers still running when the world goes are killed.
    int startInstaller(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& variables = {});
    // Waits for an installer started with startInstaller and returns how it ended.
    Run waitForExit(int pid);
    // Kills every installer running from this world (kill -9; under Wine the
    // process of the Windows program, which ends it as TerminateProcess would)
    // as soon as the predicate holds, and reaps the started one; false when
    // that one ended before the predicate held.
    bool killInstallersWhen(int startedPid, const std::function<bool()>& predicate);
    // Installers running from this world's folder or its programs' temporary
    // folder: the staged one and any it handed over to.
    std::vector<int> runningInstallers() const;
    // Where the world's programs make their temporary folders.
    std::string temporaryFolder() const;
    // Empties the home folder, the programs' temporary folder and, under Wine,
    // the pending record's folder: a fresh machine but for the build, the
    // releases and the service. Call it with none of the world's programs running.
    void clearHomeAndTemporaryFolder();
    // The staged installer of this world's tree.
    std::string installerProgram() const { return path("build/bin/" + programs.platform + "/vespraconnectorinstaller" + programs.suffix); }
    // A program of an installation of the given version, by its plain name.
    std::string installedProgram(const std::string& version, const std::string& name) const;
    // A program of the connector's own in an installation, by its plain name.
    std::string connectorProgram(const std::string& version, const std::string& name) const;
    // A path as the world's programs see it: itself, or its Windows form.
    std::string programPath(const std::string& path) const;
    const Programs& programsRun() const { return programs; }
    // Starts the holder of the world's programs, in the world's environment, for a HeldFile.
    vci::testsupport::HeldFile::Launch fileHolder() const;
    // Starts every program of this world through these words (a command that
    // enters a mount namespace, say); it must exec the program in its own process.
    void runThrough(const std::vector<std::string>& words) { launcher = words; }
    // What a program run in this world finds in its environment on top of the
    // caller's; an empty value stands for a variable that must not be set.
    std::map<std::string, std::string> environment() const;
    // Waits until the log shows `count` finished runs.
    bool waitForFinishedRuns(int count);

    // Makes the working hook provider return `code` from `operation`.
    void steer(const std::string& operation, int code);
    void clearSteering();

    std::string path(const std::string& relative) const { return root + "/" + relative; }
    std::string installedRoot() const;
    std::string location(const std::string& version) const;
    std::string metadataFile() const;
    // Where the pending-update record lives: the default root's subroot.
    std::string metadataFolder() const;
    std::string log() const;
    // Lines of the working provider's trace in an installation, fields split.
    std::vector<std::vector<std::string>> trace(const std::string& version) const;
    // The process id of the running connector of an installation, or 0.
    int connectorPid(const std::string& version) const;
    // Waits for a connector of the installation to run.
    int waitForConnector(const std::string& version) const;
    std::vector<std::string> connectorArguments(const std::string& version) const;

    static bool exists(const std::string& path);
    static std::vector<std::string> list(const std::string& folder);

    // Kills the connectors running from this world's installations.
    void stopConnectors();

private:
    void setBuildProperty(const std::string& key, const std::string& value);
    std::string command(const std::string& program, const std::vector<std::string>& arguments,
                        const std::map<std::string, std::string>& variables, const std::string& outputName) const;

    // Wine processes show their Windows command line: those whose program lies
    // below a folder, by the folder's Windows form.
    std::vector<int> wineProcessesBelow(const std::string& folder) const;

    Programs programs;
    std::string base;  // the fresh folder, removed with everything in it
    std::string root;
    std::string builtConnector;
    std::string builtInstaller;
    std::unique_ptr<vci::testsupport::ReleaseServiceProcess> releaseService;
    bool nginxInFront = false;
    std::unique_ptr<vci::testsupport::NginxFront> nginxFront;
    std::string serviceUrl;
    struct Started {
        Poco::ProcessHandle handle;
        std::string outputName;
    };
    std::map<int, Started> started;
    std::vector<std::string> launcher;
    int finishedStarts = 0;
    std::string serviceScheme = "http";
    std::string trustedRootFile;
    // The root-store keys this world added to the Wine prefix.
    std::vector<std::string> importedRootKeys;
};

// How test parameters of this kind are shown.
inline void PrintTo(EndToEndWorld::Server server, std::ostream* out) { *out << EndToEndWorld::nameOf(server); }
