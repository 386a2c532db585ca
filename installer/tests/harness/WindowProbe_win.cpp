// Tells what the desktop shows, through the window manager's own calls, for the
// window tests of the Windows build:
//   windowprobe tree                    every visible top-level window and its children
//   windowprobe wait SECONDS PIECE...   the tree, once it holds every piece (exit 1 if never)
//   windowprobe closebox TITLE          the screen point of the close box of that window
// A tree line is tab-separated: "window", class, title, "x y width height" on
// the screen, then one line per child: "child", class, control id, text,
// "x y width height" in its parent's client area, the same on the screen, and
// its style in hexadecimal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "vci/base/TextConversion.h"

namespace {

using vci::narrow;
using vci::widen;

constexpr UINT TEXT_TIMEOUT_MS = 2000;

std::string className(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return narrow(name);
}

// WM_GETTEXT, which another process's controls answer with what they show.
std::string textOf(HWND window) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, TEXT_TIMEOUT_MS, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        TEXT_TIMEOUT_MS, &copied);
    text.resize(copied);
    // An icon control's text is the ordinal of the icon resource it was made with.
    constexpr wchar_t ORDINAL_MARK = 0xFFFF;
    if (text.size() == 2 && text[0] == ORDINAL_MARK) {
        return "#" + std::to_string(static_cast<unsigned>(text[1]));
    }
    std::string result;
    for (const char c : narrow(text)) {
        result += c == '\n' ? std::string("\\n") : c == '\r' ? std::string() : std::string(1, c);
    }
    return result;
}

std::string text(const RECT& box) {
    return std::to_string(box.left) + " " + std::to_string(box.top) + " " + std::to_string(box.right - box.left) +
           " " + std::to_string(box.bottom - box.top);
}

std::string boxOf(HWND window) {
    RECT box{};
    GetWindowRect(window, &box);
    return text(box);
}

std::string boxInParentOf(HWND child) {
    RECT box{};
    GetWindowRect(child, &box);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&box), 2);
    return text(box);
}

BOOL CALLBACK addChild(HWND child, LPARAM out) {
    char style[16];
    std::snprintf(style, sizeof(style), "%08lx", static_cast<unsigned long>(GetWindowLongW(child, GWL_STYLE)));
    *reinterpret_cast<std::string*>(out) += "child\t" + className(child) + "\t" +
                                            std::to_string(static_cast<short>(GetDlgCtrlID(child))) + "\t" +
                                            textOf(child) + "\t" + boxInParentOf(child) + "\t" +
                                            boxOf(child) + "\t" + style + "\n";
    return TRUE;
}

BOOL CALLBACK addWindow(HWND window, LPARAM out) {
    if (!IsWindowVisible(window)) return TRUE;
    auto* text = reinterpret_cast<std::string*>(out);
    *text += "window\t" + className(window) + "\t" + textOf(window) + "\t" + boxOf(window) + "\n";
    EnumChildWindows(window, addChild, out);
    return TRUE;
}

std::string tree() {
    std::string lines;
    EnumWindows(addWindow, reinterpret_cast<LPARAM>(&lines));
    return lines;
}

int wait(int seconds, const std::vector<std::string>& pieces) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const std::string lines = tree();
        bool all = true;
        for (const std::string& piece : pieces) all = all && lines.find(piece) != std::string::npos;
        if (all || std::chrono::steady_clock::now() >= deadline) {
            std::fputs(lines.c_str(), stdout);
            return all ? 0 : 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The close box as the window itself sees it: the centre of the points of its
// caption that it answers the hit test for with HTCLOSE.
int closeBox(const std::string& title) {
    HWND window = FindWindowW(nullptr, widen(title).c_str());
    if (window == nullptr) return 1;
    RECT box{};
    GetWindowRect(window, &box);
    RECT found{box.right, box.bottom, box.left, box.top};
    constexpr int CAPTION_DEPTH = 48;
    for (int y = box.top; y < box.top + CAPTION_DEPTH && y < box.bottom; ++y) {
        for (int x = box.right - 1; x >= box.left && x > box.right - CAPTION_DEPTH * 2; --x) {
            DWORD_PTR hit = HTNOWHERE;
            SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, TEXT_TIMEOUT_MS, &hit);
            if (hit == HTCLOSE) {
                found = RECT{std::min(found.left, static_cast<LONG>(x)), std::min(found.top, static_cast<LONG>(y)),
                             std::max(found.right, static_cast<LONG>(x)), std::max(found.bottom, static_cast<LONG>(y))};
            }
        }
    }
    if (found.left > found.right) return 1;
    std::printf("%ld %ld\n", (found.left + found.right) / 2, (found.top + found.bottom) / 2);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Lines end in "\n" alone, as the reading test expects.
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) arguments.push_back(narrow(argv[index]));
    if (arguments.size() == 1 && arguments[0] == "tree") {
        std::fputs(tree().c_str(), stdout);
        return 0;
    }
    if (arguments.size() >= 2 && arguments[0] == "wait") {
        return wait(std::stoi(arguments[1]), std::vector<std::string>(arguments.begin() + 2, arguments.end()));
    }
    if (arguments.size() == 2 && arguments[0] == "closebox") {
        return closeBox(arguments[1]);
    }
    std::fputs("usage: windowprobe tree | wait SECONDS PIECE... | closebox TITLE\n", stderr);
    return 2;
}
