#include "EndToEndWorld.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include "SampleConnectorLayout.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/Processes.h"
#include "vci/testsupport/SampleInstallation.h"
#include "vci/testsupport/Waiting.h"

using vci::testsupport::SampleInstallation;
using vci::testsupport::readFile;

namespace {

constexpr const char* SUBROOT = "VESPRAConnector";
constexpr const char* UNREACHABLE_SERVICE = "http://127.0.0.1:9/";

std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

std::string propertyOf(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return std::string();
}

}  // namespace

EndToEndWorld::EndToEndWorld() : root(Poco::TemporaryFile::tempName()) {
    for (const char* folder : {"build", "home", "tmp", "releases"}) Poco::File(path(folder)).createDirectories();
    // The installer finds its root through its own path, so the tree is a copy;
    // hard links keep it cheap.
    shell("cp -al " + quote(std::string(VCI_STAGE_DIR) + "/bin") + " " + quote(path("build")) + " && cp -a " +
          quote(std::string(VCI_STAGE_DIR) + "/props") + " " + quote(path("build")));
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
    releaseService.reset();
    stopConnectors();
    try {
        Poco::File(root).remove(true);
    } catch (...) {
    }
}

std::string EndToEndWorld::makeRelease(const std::string& connectorVersion, const std::string& installerVersion) {
    shell(quote(VCI_MAKE_RELEASE) + " --stage " + quote(path("build")) + " --connector " +
          quote(VCI_SAMPLE_CONNECTOR_DIR) + " --connector-version " + connectorVersion + " --installer-version " +
          installerVersion + " --out " + quote(path("releases")) + " --signing-key " + quote(path("keys/release.sec")) +
          " > /dev/null 2>&1");
    return path("releases/" + installerVersion);
}

void EndToEndWorld::setBuildPublicKey(const std::string& key) { setBuildProperty("release.publickey", key); }

void EndToEndWorld::setBuiltConnectorVersion(const std::string& version) {
    setBuildProperty("connector.version", version);
    builtConnector = version;
}

void EndToEndWorld::setBuildProperty(const std::string& key, const std::string& value) {
    const std::string file = path("build/props/generated.properties");
    std::string pattern = "/^";
    for (char c : key) pattern += c == '.' ? std::string("\\.") : std::string(1, c);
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

void EndToEndWorld::sign(const std::string& archive, const std::string& secretKey, const std::string& trustedComment) {
    shell("minisign -S -s " + quote(secretKey) + " -m " + quote(archive) + " -x " + quote(archive + ".minisig") +
          " -t " + quote(trustedComment) + " > /dev/null 2>&1");
}

void EndToEndWorld::startService() {
    releaseService = std::make_unique<vci::testsupport::ReleaseServiceProcess>(path("releases"));
}

EndToEndWorld::Run EndToEndWorld::runInstaller(const std::vector<std::string>& arguments) {
    return runProgram(installerProgram(), arguments);
}

std::map<std::string, std::string> EndToEndWorld::environment() const {
    std::map<std::string, std::string> variables;
    for (const char* unset : {"QF_VPC_INSTALL_ROOT", "https_proxy", "http_proxy", "HTTPS_PROXY", "HTTP_PROXY",
                              "QF_PROXY_HOST", "WS_ENV", "WS_REL"}) {
        variables[unset] = "";
    }
    variables["HOME"] = path("home");
    variables["XDG_DATA_HOME"] = path("home/.local/share");
    variables["TMPDIR"] = path("tmp");
    variables["QF_DEBUG_LOG"] = path("installer.log");
    variables["QF_VCI_SERVICE"] = releaseService ? releaseService->baseUrl() : UNREACHABLE_SERVICE;
    variables[sampleconnector::RESULTS_FILE_VARIABLE] = path("hook-results.properties");
    return variables;
}

std::string EndToEndWorld::command(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::map<std::string, std::string>& variables,
                                   const std::string& outputName) const {
    std::map<std::string, std::string> all = environment();
    for (const auto& [name, value] : variables) all[name] = value;
    std::string unsets;
    std::string settings;
    for (const auto& [name, value] : all) {
        if (value.empty()) {
            unsets += " -u " + name;
        } else {
            settings += " " + name + "=" + quote(value);
        }
    }
    std::string line = "exec env" + unsets + settings + " " + quote(program);
    for (const auto& argument : arguments) line += " " + quote(argument);
    return line + " > " + quote(path(outputName + ".out")) + " 2> " + quote(path(outputName + ".err")) +
           " < /dev/null";
}

EndToEndWorld::Run EndToEndWorld::runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    const int status = std::system(command(program, arguments, {}, "run").c_str());
    Run run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(path("run.out"));
    run.err = readFile(path("run.err"));
    return run;
}

int EndToEndWorld::startInstaller(const std::vector<std::string>& arguments,
                                  const std::map<std::string, std::string>& variables) {
    // The shell replaces itself with env, and env with the installer, so the
    // process id is the installer's.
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
    run.out = readFile(path(found->second.outputName + ".out"));
    run.err = readFile(path(found->second.outputName + ".err"));
    started.erase(found);
    ++finishedStarts;
    return run;
}

bool EndToEndWorld::waitForFinishedRuns(int count) {
    return vci::testsupport::waitUntil(
        [&] {
            const std::string content = log();
            int finished = 0;
            for (auto at = content.find("Log output completed"); at != std::string::npos;
                 at = content.find("Log output completed", at + 1)) {
                ++finished;
            }
            return finished >= count;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(50));
}

void EndToEndWorld::steer(const std::string& operation, int code) {
    std::ofstream(path("hook-results.properties"), std::ios::app) << operation << "=" << code << "\n";
}

void EndToEndWorld::clearSteering() { Poco::File(path("hook-results.properties")).remove(); }

std::string EndToEndWorld::installedRoot() const { return path("home/.local/share/Quillfern/") + SUBROOT; }

std::string EndToEndWorld::location(const std::string& version) const { return installedRoot() + "/v" + version; }

std::string EndToEndWorld::metadataFile() const { return installedRoot() + "/UpdatePending.json"; }

std::string EndToEndWorld::log() const { return readFile(path("installer.log")); }

std::vector<std::vector<std::string>> EndToEndWorld::trace(const std::string& version) const {
    return SampleInstallation::existing(location(version)).trace();
}

int EndToEndWorld::connectorPid(const std::string& version) const {
    return SampleInstallation::existing(location(version)).runningConnectorPid();
}

int EndToEndWorld::waitForConnector(const std::string& version) const {
    return SampleInstallation::existing(location(version)).waitForConnector(std::chrono::seconds(20));
}

std::vector<std::string> EndToEndWorld::connectorArguments(const std::string& version) const {
    return SampleInstallation::existing(location(version)).recordedArguments();
}

bool EndToEndWorld::exists(const std::string& file) { return Poco::File(file).exists(); }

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
