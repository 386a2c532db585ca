/*
 * Starts child processes and builds a private desktop out of them: an X server, then a session
 * bus, then the environment that leads programs to both. ChildProcess merges environments, sends
 * output to files and keeps the exit code once the child is reaped. DesktopSession drives the
 * screen mostly through short-lived tools started by run, whose output it parses, and talks to the
 * X server directly for close requests and pixels. Check getFailure before anything else, since
 * the environment is filled in only after both servers have answered.
 */
#include "window/DesktopSession.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "vci/constants/EnvironmentVariables.h"

extern char** environ;

namespace installertest {

namespace {

constexpr int START_SECONDS = 20;
constexpr std::chrono::milliseconds POLL{200};

// The pointers lead into the strings of texts, so texts must outlive the result and stay unchanged
// meanwhile. The closing null marks the end of the array, as posix_spawnp expects for arguments
// and environment alike.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

// Polls a file that another process is still writing. A line counts only once its line break is
// there, so a half-written display number or address is not taken for a whole one. An empty result
// means that the time ran out or that the line itself was empty.
std::string firstLine(const fs::path& file, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = readFile(file);
        const std::size_t end = text.find('\n');
        if (end != std::string::npos) {
            return text.substr(0, end);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command,
                           const std::map<std::string, std::string>& environment, const fs::path& outFile,
                           const fs::path& errFile) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        // Splits at the first equals sign only, so a value may contain more of them: A=b=c gives
        // the name A and the value b=c.
        merged[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) {
        // An empty value removes the variable instead of setting it to nothing. The session relies
        // on this to hide the Wayland display and NO_AT_BRIDGE of the surrounding desktop from its
        // programs.
        if (value.empty()) {
            merged.erase(name);
        } else {
            merged[name] = value;
        }
    }
    std::vector<std::string> envTexts;
    for (const auto& [name, value] : merged) {
        envTexts.push_back(name + "=" + value);
    }
    // posix_spawnp takes pointers to writable characters, so the arguments are copied out of the
    // const command first.
    std::vector<std::string> argTexts = command;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_TRUNC empties a file left by an earlier child of the same name, so a reader sees the
    // output of the latest one only.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int result = posix_spawnp(&pid, argTexts[0].c_str(), &actions, nullptr, pointers(argTexts).data(),
                                    pointers(envTexts).data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn is recorded as an exit with 127, the code a shell gives for a command it
    // cannot find. With exitCode set, neither waitForExit nor terminate touches the pid.
    if (result != 0) {
        pid = -1;
        exitCode = 127;
    }
}

ChildProcess::~ChildProcess() { terminate(); }

// Polls without blocking and looks at the child before the clock, so a wait of 0 seconds still
// makes one check. A child can be reaped only once; the code is kept in exitCode, and later calls
// return it at once.
std::optional<int> ChildProcess::waitForExit(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!exitCode) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // A child ended by a signal reports 128 plus the signal's number, as shells do:
            // SIGKILL, number 9, gives 137.
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exitCode;
}

void ChildProcess::terminate() {
    // Once the child is reaped its pid may belong to another process, so a signal is sent only
    // while no exit code is known. SIGTERM gives the child five seconds to end by itself before
    // SIGKILL; the wait after that reaps it, so no zombie stays behind.
    if (!exitCode && pid > 0) {
        ::kill(pid, SIGTERM);
        if (!waitForExit(5)) {
            ::kill(pid, SIGKILL);
            waitForExit(5);
        }
    }
}

// Each step needs the one before it, and a step that fails leaves its reason in failure and
// returns. The object is still complete then, so the destructor ends whatever had been started.
DesktopSession::DesktopSession(const fs::path& root) : root(root) {
    for (const char* program : {"Xvfb", "dbus-daemon", "xdotool", "import"}) {
        if (!onPath(program)) {
            failure = std::string(program) + " is not installed (scripts/setup-deps.sh installs it)";
            return;
        }
    }
    fs::create_directories(root / "runtime");
    // XDG_RUNTIME_DIR has to be open to its owner alone; programs may refuse or complain about a
    // folder with wider rights.
    fs::permissions(root / "runtime", fs::perms::owner_all);
    // With -displayfd 1 the server picks a free display number itself and writes it to its
    // standard output, here xvfb.out, so sessions running side by side do not clash. A line of 99
    // becomes the display :99 below. With -noreset the server keeps its state when its last client
    // leaves, which happens between two tool runs.
    server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"},
        std::map<std::string, std::string>{}, root / "xvfb.out", root / "xvfb.err");
    const std::string display = firstLine(root / "xvfb.out", START_SECONDS);
    if (display.empty()) {
        failure = "Xvfb did not start: " + readFile(root / "xvfb.err");
        return;
    }
    // --nofork keeps the bus in the process that was spawned, so that terminate reaches it; a bus
    // that went to the background would have another pid.
    bus = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
        std::map<std::string, std::string>{{vci::ENV_DISPLAY, ":" + display}}, root / "bus.out", root / "bus.err");
    const std::string address = firstLine(root / "bus.out", START_SECONDS);
    if (address.empty()) {
        failure = "the session bus did not start: " + readFile(root / "bus.err");
        return;
    }
    environment = {{vci::ENV_DISPLAY, ":" + display},
                   {vci::ENV_WAYLAND_DISPLAY, ""},
                   {"NO_AT_BRIDGE", ""},
                   {"DBUS_SESSION_BUS_ADDRESS", address},
                   {"XDG_RUNTIME_DIR", (root / "runtime").string()},
                   {vci::ENV_HOME, (root / "home").string()},
                   {vci::ENV_XDG_DATA_HOME, (root / "data").string()},
                   {"XDG_CONFIG_HOME", (root / "config").string()},
                   {"XDG_CACHE_HOME", (root / "cache").string()},
                   {"TMPDIR", (root / "tmp").string()},
                   {vci::ENV_INSTALL_ROOT, (root / "install").string()},
                   {vci::ENV_DEBUG_LOG, (root / "installer.log").string()},
                   {"GSETTINGS_BACKEND", "memory"},
                   {"LSAN_OPTIONS", std::string("suppressions=") + VCI_SUPPRESSIONS_DIR + "/lsan.supp"}};
    // TMPDIR names this folder, and programs expect it to exist.
    fs::create_directories(root / "tmp");
}

DesktopSession::~DesktopSession() {
    // The bus ends first, while the display it was started with is still there.
    bus.reset();
    server.reset();
}

std::unique_ptr<ChildProcess> DesktopSession::start(const std::vector<std::string>& command, const std::string& name,
                                                    const std::map<std::string, std::string>& extra) const {
    // Values in extra win over the session's own, and an empty one takes the variable away from
    // the child.
    auto merged = environment;
    for (const auto& [key, value] : extra) {
        merged[key] = value;
    }
    return std::make_unique<ChildProcess>(command, merged, root / (name + ".out"), root / (name + ".err"));
}

std::string DesktopSession::read(const std::string& name) const { return readFile(root / name); }

std::string DesktopSession::run(const std::vector<std::string>& command) const {
    auto env = environment;
    // The tools' own leaks at exit are not what is being tested.
    env["ASAN_OPTIONS"] = "detect_leaks=0";
    // The runs share tool.out and tool.err, so the output is read before the next tool empties
    // them, and two calls must not overlap. A tool still running after the wait is ended when
    // child goes out of scope, after its output so far has been read.
    ChildProcess child(command, env, root / "tool.out", root / "tool.err");
    child.waitForExit(START_SECONDS);
    return readFile(root / "tool.out");
}

std::string escapedForTree(const std::string& text) {
    std::string result;
    // The tree holds one object per line, so a line break inside a name would split its entry; it
    // is written as a backslash and an n.
    for (const char c : text) {
        result += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return result;
}

std::string DesktopSession::tree() const {
    return run({(fs::path(VCI_TEST_ROOT) / "bin" / "linux64" / "accessibilityprobe").string()});
}

std::string DesktopSession::waitForTree(const std::vector<std::string>& pieces, int seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string text;
    // The deadline is checked only between probe runs, so a slow probe can stretch the wait beyond
    // it. The last tree is returned even when pieces are missing, so callers must check the result
    // themselves.
    while (std::chrono::steady_clock::now() < deadline) {
        text = tree();
        bool all = true;
        for (const std::string& piece : pieces) {
            all = all && text.find(piece) != std::string::npos;
        }
        if (all) {
            return text;
        }
        std::this_thread::sleep_for(POLL);
    }
    return text;
}

std::optional<std::pair<int, int>> DesktopSession::pointOfText(const std::string& text) const {
    std::istringstream out(run({(fs::path(VCI_TEST_ROOT) / "bin" / "linux64" / "accessibilityprobe").string(),
                                "--point", text}));
    int x = 0, y = 0;
    // Without two numbers in the output the text counts as not found.
    if (out >> x >> y) {
        return std::make_pair(x, y);
    }
    return std::nullopt;
}

std::optional<std::pair<int, int>> DesktopSession::centreOf(const std::string& role, const std::string& name) const {
    std::istringstream lines(tree());
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t')) {
            fields.push_back(field);
        }
        // An entry has five fields parted by tabs; the second is the role, the third the name and
        // the last the box. An empty name stays an empty field, so it can be searched for as "". A
        // box of "100 50 80 30" has its centre at 140, 65.
        if (fields.size() == 5 && fields[1] == role && fields[2] == name) {
            std::istringstream box(fields[4]);
            int x = 0, y = 0, width = 0, height = 0;
            box >> x >> y >> width >> height;
            return std::make_pair(x + width / 2, y + height / 2);
        }
    }
    return std::nullopt;
}

void DesktopSession::click(int x, int y) const {
    // --sync holds the click back until the pointer has moved, or it could land at the old place.
    run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

std::string DesktopSession::windowId(const std::string& title) const {
    // xdotool takes the name as a regular expression: the anchors keep a longer title from
    // matching, and special characters in title act as a pattern. If several windows match, the
    // first id is used; if none does, the result is empty.
    const std::string ids = run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    return ids.substr(0, ids.find('\n'));
}

void DesktopSession::key(const std::string& title, const std::string& keyName) const {
    const std::string id = windowId(title);
    // The key goes to the window that has the focus, so the focus has to arrive first. The session
    // starts no window manager to set it.
    run({"xdotool", "windowfocus", "--sync", id});
    run({"xdotool", "key", keyName});
}

void DesktopSession::requestClose(const std::string& title) const {
    const std::string id = windowId(title);
    ASSERT_FALSE(id.empty()) << title;
    Display* display = XOpenDisplay(environment.at(vci::ENV_DISPLAY).c_str());
    ASSERT_NE(display, nullptr);
    // This is the message a window manager sends when the close box is clicked, so the program can
    // react as it would to a user; destroying the window from outside would skip its own handling.
    // The empty event mask delivers it to the client that created the window.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(id);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

std::vector<int> DesktopSession::geometry(const std::string& title) const {
    const std::string id = windowId(title);
    std::istringstream out(run({"xdotool", "getwindowgeometry", "--shell", id}));
    std::map<std::string, int> values;
    std::string line;
    while (std::getline(out, line)) {
        const std::size_t equals = line.find('=');
        // The WINDOW line only repeats the id. A key that is not printed reads as 0 from the map
        // below.
        if (equals != std::string::npos && line.substr(0, equals) != "WINDOW") {
            values[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
        }
    }
    return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

// Gives one number per pixel, row by row, so two calls for the same box can be compared as
// strings; a box of 300 by 4 gives 1200 numbers. The box must lie within the screen, as the X
// server rejects one that sticks out. An empty result means that the display or the image could
// not be had.
std::string DesktopSession::pixels(int x, int y, int width, int height) const {
    Display* display = XOpenDisplay(environment.at(vci::ENV_DISPLAY).c_str());
    if (display == nullptr) {
        return "";
    }
    std::string values;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image != nullptr) {
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                values += std::to_string(XGetPixel(image, column, row)) + " ";
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return values;
}

fs::path DesktopSession::screenshot(const std::string& name) const {
    const fs::path folder = VCI_ARTEFACT_DIR;
    fs::create_directories(folder);
    const fs::path file = folder / (name + ".png");
    run({"import", "-window", "root", file.string()});
    return file;
}

}  // namespace installertest
