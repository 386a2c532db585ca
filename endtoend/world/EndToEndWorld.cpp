#include "EndToEndWorld.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <Poco/DirectoryIterator.h>
#include <Poco/Environment.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include "SampleConnectorLayout.h"
#include "foundation/urlmanager/UrlManager.h"
#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/Processes.h"
#include "vci/testsupport/SampleInstallation.h"
#include "vci/testsupport/TemporaryFolder.h"
#include "vci/testsupport/TextSearch.h"
#include "vci/testsupport/Waiting.h"

using vci::testsupport::SampleInstallation;
using vci::testsupport::readFile;

namespace fu = foundation::urlmanager;

namespace {

constexpr const char* SUBROOT = "VESPRAConnector";
constexpr const char* INSTALLER_PROGRAM = "vespraconnectorinstaller";
constexpr const char* UNREACHABLE_SERVICE = "http://127.0.0.1:9/";
constexpr const char* WINDOWS_BUILD_VARIABLE = "VCI_WINDOWS_BUILD_DIR";

// Windows paths ignore case, so both sides of a comparison pass through here. The unsigned char
// parameter matters because tolower is undefined for negative values.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Wine shows a Windows process's whole command line where a Unix process has its
// program: the program is its first word, or the quoted text at its start. A
// program Wine was given by a Unix command is shown unquoted, blanks and all: it
// runs up to the first ".exe" that ends a word.
std::string wineProgramOf(int pid) {
    std::string commandLine;
    try {
        commandLine = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    } catch (const std::exception&) {
        return std::string();  // gone meanwhile
    }
    commandLine = commandLine.substr(0, commandLine.find('\0'));
    if (!commandLine.empty() && commandLine[0] == '"') return lowered(commandLine.substr(1, commandLine.find('"', 1) - 1));
    const std::string line = lowered(commandLine);
    for (std::size_t exe = line.find(".exe"); exe != std::string::npos; exe = line.find(".exe", exe + 1)) {
        if (exe + 4 == line.size() || line[exe + 4] == ' ') return line.substr(0, exe + 4);
    }
    return line.substr(0, line.find(' '));
}

// Makes one shell word of any text. Nothing can be escaped inside single quotes, so a quote in the
// text closes them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// For steps the world cannot do without. Many callers send the output to /dev/null, so the
// exception carries the whole command.
void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

// Returns the first line's value as written, without trimming. The equals sign belongs to the
// match, so a longer key with the same start is passed over. A missing key or file gives an empty
// string.
std::string propertyOf(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return std::string();
}

}  // namespace

EndToEndWorld::Programs EndToEndWorld::Programs::native() {
    Programs programs;
    programs.stageDir = VCI_STAGE_DIR;
    programs.sampleConnectorDir = VCI_SAMPLE_CONNECTOR_DIR;
    programs.platform = vci::platform::PLATFORM_TAG;
    return programs;
}

std::optional<EndToEndWorld::Programs> EndToEndWorld::Programs::windowsBuild(const std::string& user) {
    const std::string build = Poco::Environment::get(WINDOWS_BUILD_VARIABLE, "");
    if (build.empty()) return std::nullopt;
    Programs programs;
    programs.stageDir = build + "/stage";
    programs.sampleConnectorDir = build + "/sampleconnector";
    programs.platform = "win64";
    programs.suffix = ".exe";
    // The libraries lie beside the programs in every copy of the stage; the
    // build's Wine prefix serves every world (a user's own prefix those of that user).
    const std::string prefix = build + (user.empty() ? "/wine-prefix" : "/wine-prefix-named-user");
    programs.launcher = {VCI_WINE_RUN, "--build-dir", build, "--prefix", prefix, "--"};
    programs.underWine = true;
    programs.testProgramsDir = build + "/testroot/bin/win64";
    programs.wineUser = user;
    programs.wineDriveC = prefix + "/drive_c";
    programs.fileHolder = build + "/testroot/bin/win64/fileholder.exe";
    if (!user.empty()) {
        // wine-run makes the prefix on first use, with the user Wine finds in USER.
        shell("env USER=" + quote(user) + " LOGNAME=" + quote(user) + " LC_ALL=C.UTF-8 " + quote(VCI_WINE_RUN) +
              " --build-dir " + quote(build) + " --prefix " + quote(prefix) + " -- cmd.exe /c exit");
    }
    const std::string users = programs.wineDriveC + "/users";
    for (const auto& found : list(users)) {
        if (found == "Public" || (!user.empty() && found != user)) continue;
        programs.wineUserDataDir = users + "/" + found + "/AppData/Local";
        // Wine's %TEMP% of a fresh prefix.
        programs.wineTemporaryDir = users + "/" + found + "/Temp";
    }
    if (programs.wineUserDataDir.empty()) throw std::runtime_error("no user " + user + " in the Wine prefix " + users);
    return programs;
}

namespace {

// A world of a prefix with a user of its own lies in the user's profile, as a
// download or an unpacked installer of that user does.
std::string freshWorldFolder(const EndToEndWorld::Programs& programs) {
    if (programs.wineUser.empty()) return vci::testsupport::makeFreshTemporaryFolder();
    std::string folder = programs.wineDriveC + "/users/" + programs.wineUser + "/vci-world-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("cannot make a world in " + folder);
    return folder;
}

}  // namespace

EndToEndWorld::EndToEndWorld(const Programs& programsToRun, const std::string& folderName)
    : programs(programsToRun), base(freshWorldFolder(programsToRun)),
      root(folderName.empty() ? base : base + "/" + folderName) {
    for (const char* folder : {"build", "home", "tmp", "releases"}) Poco::File(path(folder)).createDirectories();
    runThrough(programs.launcher);
    // A record an earlier world left behind would be taken for this one's.
    if (programs.underWine && exists(metadataFolder())) Poco::File(metadataFolder()).remove(true);
    // The installer finds its root through its own path, so the tree is a copy;
    // hard links keep it cheap.
    shell("cp -al " + quote(programs.stageDir + "/bin") + " " + quote(path("build")) + " && cp -a " +
          quote(programs.stageDir + "/props") + " " + quote(path("build")));
    // A release key of this world's own: the build trusts it and the releases are signed with it.
    Poco::File(path("keys")).createDirectories();
    shell("minisign -G -W -p " + quote(path("keys/release.pub")) + " -s " + quote(path("keys/release.sec")) +
          " > /dev/null 2>&1");
    setBuildPublicKey(publicKeyLine(path("keys/release.pub")));
    builtConnector = propertyOf(path("build/props/generated.properties"), "connector.version");
    builtInstaller = propertyOf(path("build/props/generated.properties"), "installer.version");
}

EndToEndWorld::~EndToEndWorld() {
    for (auto& [pid, start] : started) {
        vci::testsupport::killProcess(pid);
        start.handle.wait();
    }
    nginxFront.reset();
    releaseService.reset();
    stopConnectors();
    if (programs.underWine) {
        for (int pid : wineProcessesBelow(root)) vci::testsupport::killProcess(pid);
        for (int pid : runningInstallers()) vci::testsupport::killProcess(pid);
        // The prefix serves the worlds after this one, which must not trust its CA.
        for (const auto& key : importedRootKeys) {
            try {
                runProgram("reg", {"delete", key, "/f"});
            } catch (...) {
            }
        }
        try {
            if (exists(metadataFolder())) Poco::File(metadataFolder()).remove(true);
        } catch (...) {
        }
    }
    try {
        Poco::File(base).remove(true);
    } catch (...) {
    }
}

std::string EndToEndWorld::makeRelease(const std::string& connectorVersion, const std::string& installerVersion,
                                       const ReleaseOptions& options) {
    std::string extraOptions;
    for (const auto& earlier : options.deltaFrom) extraOptions += " --delta-from " + quote(earlier);
    if (!options.codesignCertificate.empty()) {
        extraOptions += " --codesign-cert " + quote(options.codesignCertificate) + " --codesign-key " +
                        quote(options.codesignKey);
    }
    if (options.deltaCount > 0) extraOptions += " --delta-count " + std::to_string(options.deltaCount);
    shell(quote(VCI_MAKE_RELEASE) + " --stage " + quote(path("build")) + " --connector " +
          quote(options.connectorDir.empty() ? programs.sampleConnectorDir : options.connectorDir) + " --platform " +
          programs.platform + " --connector-version " + connectorVersion + " --installer-version " +
          installerVersion + " --out " + quote(path("releases")) + " --signing-key " + quote(path("keys/release.sec")) +
          extraOptions + " > /dev/null 2>&1");
    return path("releases/" + installerVersion);
}

void EndToEndWorld::restate(const std::string& release, const std::vector<std::string>& options) {
    std::string words;
    bool ownKey = false;
    for (const auto& option : options) {
        words += " " + quote(option);
        ownKey = ownKey || option == "--secret-key";
    }
    if (!ownKey) words += " --secret-key " + quote(path("keys/release.sec"));
    shell("python3 " + quote(VCI_RELEASE_STATEMENT) + " --release " + quote(release) + words + " > /dev/null 2>&1");
}

std::string EndToEndWorld::resignNewestStatement() {
    const std::string output = path("resign.out");
    shell(quote(VCI_RESIGN_STATEMENT) + " --releases " + quote(path("releases")) + " --signing-key " +
          quote(path("keys/release.sec")) + " > " + quote(output) + " 2>&1");
    return vci::testsupport::readFile(output);
}

// Meant for changing a connector before it is released through the options' connectorDir. A copy
// of the same name is replaced, so files from an earlier use cannot linger.
std::string EndToEndWorld::copyOfSampleConnector(const std::string& name) {
    const std::string copy = path("connectors/" + name);
    if (exists(copy)) Poco::File(copy).remove(true);
    Poco::File(copy).createDirectories();
    // A real copy: the build's own files must not change with it.
    shell("cp -a " + quote(programs.sampleConnectorDir + "/.") + " " + quote(copy));
    return copy;
}

// Lets this build accept the other world's releases, and signs this world's later ones with the
// same key. Releases already made here keep their old signatures.
void EndToEndWorld::useReleaseKeyOf(const EndToEndWorld& other) {
    shell("cp " + quote(other.path("keys/release.pub")) + " " + quote(other.path("keys/release.sec")) + " " +
          quote(path("keys")));
    setBuildPublicKey(publicKeyLine(path("keys/release.pub")));
}

void EndToEndWorld::setBuildPublicKey(const std::string& key) { setBuildProperty(vci::KEY_RELEASE_PUBLIC_KEY, key); }

void EndToEndWorld::setBuildWindowsPublisher(const std::string& publisher) {
    setBuildProperty(vci::KEY_WINDOWS_PUBLISHER, publisher);
}

// The version was cached by the constructor, so the cached value has to change along with the
// file.
void EndToEndWorld::setBuiltConnectorVersion(const std::string& version) {
    setBuildProperty("connector.version", version);
    builtConnector = version;
}

void EndToEndWorld::setBuildProperty(const std::string& key, const std::string& value) {
    const std::string file = path("build/props/generated.properties");
    // The dot is escaped because it would match any character in sed: connector.version becomes
    // /^connector\.version=/d. Other special characters in a key are not escaped.
    std::string pattern = "/^";
    for (char c : key) pattern += c == '.' ? std::string("\\.") : std::string(1, c);
    // Old lines are deleted before the new one is appended. propertyOf takes the first match, so a
    // line left behind would hide the new value.
    shell("sed -i " + quote(pattern + "=/d") + " " + quote(file));
    std::ofstream(file, std::ios::app) << key << "=" << value << "\n";
}

std::string EndToEndWorld::publicKeyLine(const std::string& publicKeyFile) {
    std::istringstream in(readFile(publicKeyFile));
    std::string line;
    std::getline(in, line);  // the untrusted comment
    std::getline(in, line);
    return line;
}

// Writes the signature beside the archive as its name plus .minisig. The trusted comment is
// covered by the signature, so it cannot be edited afterwards without failing the check.
void EndToEndWorld::sign(const std::string& archive, const std::string& secretKey, const std::string& trustedComment) {
    shell("minisign -S -s " + quote(secretKey) + " -m " + quote(archive) + " -x " + quote(archive + ".minisig") +
          " -t " + quote(trustedComment) + " > /dev/null 2>&1");
}

void EndToEndWorld::startService(const std::vector<std::string>& arguments) {
    serviceScheme = std::find(arguments.begin(), arguments.end(), "--tls") == arguments.end() ? "http" : "https";
    nginxFront.reset();
    releaseService.reset();
    if (!nginxInFront) {
        releaseService = std::make_unique<vci::testsupport::ReleaseServiceProcess>(path("releases"), arguments);
        return;
    }
    if (serviceScheme != "http") throw std::logic_error("nginx stands in front of the service over HTTP only");
    std::vector<std::string> behind = arguments;
    behind.push_back("--behind-proxy");
    releaseService = std::make_unique<vci::testsupport::ReleaseServiceProcess>(path("releases"), behind);
    nginxFront = std::make_unique<vci::testsupport::NginxFront>(path("releases"), releaseService->port());
}

void EndToEndWorld::serveBy(Server server) {
    if (server == Server::Nginx && !vci::testsupport::NginxFront::installed()) {
        throw std::runtime_error(std::string(vci::testsupport::NginxFront::PROGRAM) +
                                 " is needed (scripts/setup-deps.sh installs it)");
    }
    nginxInFront = server == Server::Nginx;
}

std::string EndToEndWorld::nameOf(Server server) { return server == Server::Nginx ? "Nginx" : "ReleaseService"; }

std::string EndToEndWorld::serverUrl() const {
    if (nginxFront) return nginxFront->baseUrl();
    return releaseService ? releaseService->baseUrl(serviceScheme) : UNREACHABLE_SERVICE;
}

std::string EndToEndWorld::requestLog() const {
    if (nginxFront) return nginxFront->accessLog();
    return releaseService ? releaseService->log() : std::string();
}

void EndToEndWorld::trustRoot(const std::string& caFile) {
    if (!programs.underWine) {
        trustedRootFile = caFile;
        return;
    }
    // Wine makes the machine's part of the root store from the host's files
    // alone; a root of the user's own is a registry value: the stored
    // certificate (property 32, a 1, the DER size, little-endian 32-bit
    // numbers, then the DER bytes) under the certificate's SHA-1 thumbprint.
    const std::string der = path("root.cer");
    shell("openssl x509 -in " + quote(caFile) + " -outform der -out " + quote(der));
    shell("openssl x509 -in " + quote(caFile) + " -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' > " +
          quote(path("root.sha1")));
    std::string thumbprint = readFile(path("root.sha1"));
    thumbprint.erase(thumbprint.find_last_not_of("\r\n") + 1);
    const std::string certificate = readFile(der);
    const auto size = static_cast<std::uint32_t>(certificate.size());
    std::string blob = std::string("\x20\0\0\0\x01\0\0\0", 8);
    for (int shift = 0; shift < 32; shift += 8) blob += static_cast<char>((size >> shift) & 0xff);
    blob += certificate;
    std::string hex;
    char byte[4];
    for (std::size_t i = 0; i < blob.size(); ++i) {
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(blob[i]));
        // reg files continue a long value on the next line after a backslash.
        hex += (i == 0 ? "" : i % 24 == 0 ? ",\\\n  " : ",") + std::string(byte);
    }
    const std::string key = "HKEY_CURRENT_USER\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + thumbprint;
    std::ofstream(path("root.reg")) << "REGEDIT4\n\n[" << key << "]\n\"Blob\"=hex:" << hex << "\n";
    const Run imported = runProgram("reg", {"import", programPath(path("root.reg"))});
    if (imported.exitCode != 0) throw std::runtime_error("reg import failed: " + imported.err);
    importedRootKeys.push_back(key);
}

EndToEndWorld::Run EndToEndWorld::runInstaller(const std::vector<std::string>& arguments) {
    return runProgram(installerProgram(), arguments);
}

std::map<std::string, std::string> EndToEndWorld::environment() const {
    std::map<std::string, std::string> variables;
    for (const char* unset : {vci::ENV_INSTALL_ROOT, "https_proxy", "http_proxy", "HTTPS_PROXY", "HTTP_PROXY",
                              vci::ENV_PROXY_HOST, fu::UrlManager::ENVIRONMENT_VARIABLE,
                              fu::UrlManager::RELEASE_VARIABLE}) {
        variables[unset] = "";
    }
    variables[vci::ENV_HOME] = path("home");
    variables[vci::ENV_XDG_DATA_HOME] = path("home/.local/share");
    variables["TMPDIR"] = path("tmp");
    variables[vci::ENV_DEBUG_LOG] = programPath(path("installer.log"));
    variables[vci::ENV_SERVICE] = serviceUrl.empty() ? serverUrl() : serviceUrl;
    if (!trustedRootFile.empty()) variables["SSL_CERT_FILE"] = trustedRootFile;
    variables[sampleconnector::RESULTS_FILE_VARIABLE] = programPath(path("hook-results.properties"));
    if (programs.underWine && !programs.wineUser.empty()) {
        // The profile is the prefix user's, and so is the default root in it.
        variables["USER"] = programs.wineUser;
        variables["LOGNAME"] = programs.wineUser;
    } else if (programs.underWine) {
        // Wine gives a program the profile folders of its prefix, whatever the
        // environment says; the root is set instead, where the home would put it.
        const std::string installed = installedRoot();
        variables[vci::ENV_INSTALL_ROOT] = programPath(installed.substr(0, installed.rfind('/')));
    }
    if (programs.underWine) {
        // Wine turns Windows names into Unix ones through the locale's character set.
        variables["LC_ALL"] = "C.UTF-8";
    }
    return variables;
}

std::string EndToEndWorld::command(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::map<std::string, std::string>& variables,
                                   const std::string& outputName) const {
    // The caller's variables are laid over the world's, so they win, and an empty one removes a
    // setting.
    std::map<std::string, std::string> all = environment();
    for (const auto& [name, value] : variables) all[name] = value;
    // Kept apart from the settings because env expects its -u options before the first assignment.
    std::string unsets;
    std::string settings;
    for (const auto& [name, value] : all) {
        if (value.empty()) {
            unsets += " -u " + name;
        } else {
            settings += " " + name + "=" + quote(value);
        }
    }
    // Wine's wrapper runs a Windows program, so the environment is set before it;
    // other launchers (a namespace to enter) pass it on to what they run.
    std::string words;
    for (const auto& word : launcher) words += " " + quote(word);
    const std::string environmentWords = " env" + unsets + settings;
    // With exec the shell is replaced and not kept as a parent, so the process id and the exit
    // status belong to what follows.
    std::string line = programs.underWine ? "exec" + environmentWords + words : "exec" + words + environmentWords;
    line += " " + quote(program);
    for (const auto& argument : arguments) line += " " + quote(argument);
    // The redirections belong to the shell, so they take Unix paths under Wine too. An empty input
    // keeps a program from waiting for the terminal.
    return line + " > " + quote(path(outputName + ".out")) + " 2> " + quote(path(outputName + ".err")) +
           " < /dev/null";
}

vci::testsupport::HeldFile::Launch EndToEndWorld::fileHolder() const {
    vci::testsupport::HeldFile::Launch launch;
    if (!programs.underWine) return launch;
    launch.program = programs.fileHolder;
    // env takes its options before the settings.
    launch.words = {"env"};
    std::vector<std::string> settings;
    for (const auto& [name, value] : environment()) {
        if (value.empty()) {
            launch.words.insert(launch.words.end(), {"-u", name});
        } else {
            settings.push_back(name + "=" + value);
        }
    }
    launch.words.insert(launch.words.end(), settings.begin(), settings.end());
    launch.words.insert(launch.words.end(), launcher.begin(), launcher.end());
    launch.pathFor = [this](const std::string& unixPath) { return programPath(unixPath); };
    return launch;
}

namespace {

// A child forked from the test starts with the test's own resident pages, and
// the kernel keeps that high mark for the program it then becomes; so the
// program is started from a small process of its own, which reports the peak
// of what it waited for and ends the way the program ended.
constexpr const char* MEASURING_START = R"(
import os, resource, signal, sys
child = os.fork()
if child == 0:
    os.execv(sys.argv[2], sys.argv[2:])
_, status, usage = os.wait4(child, 0)
with open(sys.argv[1], "w") as out:
    out.write(str(usage.ru_maxrss))
if os.WIFSIGNALED(status):
    signal.signal(os.WTERMSIG(status), signal.SIG_DFL)
    os.kill(os.getpid(), os.WTERMSIG(status))
sys.exit(os.WEXITSTATUS(status))
)";

}  // namespace

EndToEndWorld::Run EndToEndWorld::runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    // The shell replaces itself with the program (see startInstaller), so what
    // the measuring start reports is the program's own use.
    const std::string line = command(program, arguments, {}, "run");
    const std::string peakFile = path("run.peak");
    Run run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("python3", "python3", "-c", MEASURING_START, peakFile.c_str(), "/bin/sh", "-c", line.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return run;
    const std::string peak = vci::testsupport::readText(peakFile);
    run.peakResidentKb = peak.empty() ? 0 : std::stol(peak);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = vci::testsupport::readText(path("run.out"));
    run.err = vci::testsupport::readText(path("run.err"));
    return run;
}

int EndToEndWorld::startInstaller(const std::vector<std::string>& arguments,
                                  const std::map<std::string, std::string>& variables) {
    // The shell replaces itself with the launcher or env, and each of them with
    // what follows, so the process id is the installer's.
    const std::string outputName = "started-" + std::to_string(started.size() + finishedStarts);
    Poco::ProcessHandle handle =
        Poco::Process::launch("/bin/sh", {"-c", command(installerProgram(), arguments, variables, outputName)});
    const int pid = handle.id();
    started.emplace(pid, Started{handle, outputName});
    return pid;
}

EndToEndWorld::Run EndToEndWorld::waitForExit(int pid) {
    const auto found = started.find(pid);
    if (found == started.end()) throw std::logic_error("not started by this world: " + std::to_string(pid));
    Run run;
    run.exitCode = found->second.handle.wait();
    run.out = vci::testsupport::readText(path(found->second.outputName + ".out"));
    run.err = vci::testsupport::readText(path(found->second.outputName + ".err"));
    started.erase(found);
    ++finishedStarts;
    return run;
}

std::vector<int> EndToEndWorld::runningInstallers() const {
    std::vector<int> installers;
    if (programs.underWine) {
        // A handed-over installer runs from the prefix's temporary folder. An
        // installer names the program it starts with either separator.
        const std::string program = INSTALLER_PROGRAM + programs.suffix;
        for (const std::string& folder : {root, temporaryFolder()}) {
            for (int pid : wineProcessesBelow(folder)) {
                const std::string found = wineProgramOf(pid);
                const std::size_t separator = found.find_last_of("\\/");
                if (separator != std::string::npos && found.substr(separator + 1) == program) {
                    installers.push_back(pid);
                }
            }
        }
        return installers;
    }
    for (int pid : vci::testsupport::processesRunningFrom(root)) {
        // The connectors of the world run from it too.
        if (vci::testsupport::processProgram(pid).filename() == INSTALLER_PROGRAM) installers.push_back(pid);
    }
    return installers;
}

// Stops the installers at a chosen moment of their work and tells whether that moment came. The id
// must come from startInstaller, and waitForExit no longer knows it afterwards.
bool EndToEndWorld::killInstallersWhen(int startedPid, const std::function<bool()>& predicate) {
    bool reached = false;
    bool startedEnded = false;
    // The started one is reaped here, so the world forgets it as waitForExit would.
    const auto reap = [&](int options) {
        int status = 0;
        // With WNOHANG the result is 0 while the process runs, which counts as not ended.
        if (::waitpid(startedPid, &status, options) != startedPid) return false;
        started.erase(startedPid);
        ++finishedStarts;
        return true;
    };
    // Polled without pause: the points are moments apart. The started installer
    // may hand over to another and end; the watch goes on while any runs.
    vci::testsupport::waitUntil(
        [&] {
            reached = predicate();
            if (reached) return true;
            // Once collected, the id may be given to another process, so the flag keeps it from
            // being waited for again.
            if (!startedEnded) startedEnded = reap(WNOHANG);
            // Ends the watch when nothing is left to reach the point; reached stays false and
            // nothing is killed.
            return startedEnded && runningInstallers().empty();
        },
        std::chrono::seconds(60), std::chrono::milliseconds(0));
    if (reached) {
        // Twice: one being handed over to may have started meanwhile.
        for (int round = 0; round < 2; ++round) {
            for (int pid : runningInstallers()) ::kill(pid, SIGKILL);
        }
    }
    if (!startedEnded) reap(0);
    return reached;
}

std::string EndToEndWorld::temporaryFolder() const {
    return programs.underWine ? programs.wineTemporaryDir : path("tmp");
}

void EndToEndWorld::clearHomeAndTemporaryFolder() {
    for (const char* folder : {"home", "tmp"}) {
        Poco::File(path(folder)).remove(true);
        Poco::File(path(folder)).createDirectories();
    }
    if (!programs.underWine) return;
    if (exists(metadataFolder())) Poco::File(metadataFolder()).remove(true);
    // The prefix's temporary folder is every world's: only the runs' own folders go.
    for (const auto& name : list(temporaryFolder())) {
        if (name.rfind("vci-", 0) == 0) Poco::File(temporaryFolder() + "/" + name).remove(true);
    }
}

bool EndToEndWorld::waitForFinishedRuns(int count) {
    return vci::testsupport::waitUntil(
        [&] { return static_cast<int>(vci::testsupport::countOf(log(), "Log output completed")) >= count; },
        std::chrono::seconds(60), std::chrono::milliseconds(50));
}

// Adds a line such as postBackgroundUpdate=7 to the file that the sample connector's hooks are
// pointed to. Appending lets several operations be steered together.
void EndToEndWorld::steer(const std::string& operation, int code) {
    std::ofstream(path("hook-results.properties"), std::ios::app) << operation << "=" << code << "\n";
}

// Poco throws when the file does not exist, so this needs an earlier steer.
void EndToEndWorld::clearSteering() { Poco::File(path("hook-results.properties")).remove(); }

std::string EndToEndWorld::installedRoot() const {
    if (!programs.wineUser.empty()) return programs.wineUserDataDir + "/Quillfern/" + SUBROOT;
    return path("home/.local/share/Quillfern/") + SUBROOT;
}

std::string EndToEndWorld::location(const std::string& version) const { return installedRoot() + "/v" + version; }

// Under Wine this lies in the build's prefix, outside the world's root. Worlds share it there,
// which is why both the constructor and the destructor clear it.
std::string EndToEndWorld::metadataFolder() const {
    if (!programs.underWine) return installedRoot();
    return programs.wineUserDataDir + "/Quillfern/" + SUBROOT;
}

std::string EndToEndWorld::metadataFile() const { return metadataFolder() + "/UpdatePending.json"; }

std::string EndToEndWorld::log() const { return vci::testsupport::readText(path("installer.log")); }

std::vector<std::vector<std::string>> EndToEndWorld::trace(const std::string& version) const {
    return SampleInstallation::existing(location(version)).trace();
}

std::string EndToEndWorld::installedProgram(const std::string& version, const std::string& name) const {
    return location(version) + "/" + vci::INSTALLER_FOLDER + "/" + vci::BIN_FOLDER + "/" + programs.platform + "/" +
           name + programs.suffix;
}

std::string EndToEndWorld::connectorProgram(const std::string& version, const std::string& name) const {
    return location(version) + "/" + vci::BIN_FOLDER + "/" + programs.platform + "/" + name + programs.suffix;
}

std::string EndToEndWorld::programPath(const std::string& unixPath) const {
    if (!programs.underWine) return unixPath;
    const std::string driveC = programs.wineDriveC + "/";
    std::string windows =
        unixPath.rfind(driveC, 0) == 0 ? "C:/" + unixPath.substr(driveC.size()) : "Z:" + unixPath;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

std::vector<int> EndToEndWorld::wineProcessesBelow(const std::string& folder) const {
    // A folder on the C: drive is reached through Z: as well.
    std::string throughZ = lowered("z:" + folder + "/");
    std::replace(throughZ.begin(), throughZ.end(), '/', '\\');
    const std::string prefix = lowered(programPath(folder + "/"));
    std::vector<int> pids;
    for (Poco::DirectoryIterator entry(std::string("/proc")), end; entry != end; ++entry) {
        const std::string name = entry.name();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        const std::string program = wineProgramOf(std::stoi(name));
        if (program.rfind(prefix, 0) == 0 || program.rfind(throughZ, 0) == 0) pids.push_back(std::stoi(name));
    }
    return pids;
}

int EndToEndWorld::connectorPid(const std::string& version) const {
    if (!programs.underWine) return SampleInstallation::existing(location(version)).runningConnectorPid();
    // The leading backslash makes the comparison cover the whole file name, so a program whose
    // name merely ends the same way does not match.
    const std::string connector = lowered(std::string("\\") + sampleconnector::CONNECTOR_PROGRAM + programs.suffix);
    for (int pid : wineProcessesBelow(location(version))) {
        const std::string program = wineProgramOf(pid);
        // A shorter program path is ruled out first, since the subtraction of unsigned sizes below
        // would wrap around.
        if (program.size() >= connector.size() &&
            program.compare(program.size() - connector.size(), connector.size(), connector) == 0) {
            return pid;
        }
    }
    return 0;
}

// The condition stores the id as it polls, so the caller gets the process that was found; after 30
// seconds without one the result is 0.
int EndToEndWorld::waitForConnector(const std::string& version) const {
    int pid = 0;
    vci::testsupport::waitUntil([&] { return (pid = connectorPid(version)) != 0; }, std::chrono::seconds(30));
    return pid;
}

std::vector<std::string> EndToEndWorld::connectorArguments(const std::string& version) const {
    return SampleInstallation::existing(location(version)).recordedArguments();
}

bool EndToEndWorld::exists(const std::string& file) { return Poco::File(file).exists(); }

// A missing folder counts as empty instead of raising Poco's exception.
std::vector<std::string> EndToEndWorld::list(const std::string& folder) {
    std::vector<std::string> names;
    if (exists(folder)) Poco::File(folder).list(names);
    return names;
}

void EndToEndWorld::stopConnectors() {
    for (const auto& name : list(installedRoot())) {
        if (name.empty() || name[0] != 'v') continue;
        vci::testsupport::killProcess(connectorPid(name.substr(1)));
    }
}
