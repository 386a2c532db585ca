#include "vci/installer/InstallerWindow.h"

#include <atomic>
#include <string>

#include "vci/Properties.h"
#include "vci/VciLog.h"
#include "vci/base/TextConversion.h"
#include "vci/constants/LogTexts.h"
#include "vci/installer/WindowLayout.h"
#include "vci/installer/WindowMessenger.h"
#include "window/InstallerResources.h"

// After POCO, whose headers set up <windows.h> for Winsock.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

namespace vci {

namespace {

constexpr const wchar_t* WINDOW_CLASS = L"tqfvci";
constexpr int WINDOW_EXTRA_BYTES = 8;
constexpr const wchar_t* PROGRESS_BAR_CLASS = L"msctls_progress32";
constexpr const wchar_t* LABEL_CLASS = L"STATIC";
constexpr DWORD WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Main thread only: the instance whose resources hold the error dialog, and the
// text of the error dialog being shown.
HINSTANCE instance = nullptr;
std::wstring errorText;

// Set by the worker when the workflow ends. A run can end before its window is
// made; that window must then close at once, as nothing would close it later.
std::atomic<bool> closeRequested{false};

// The progress window of this process. Another installer's window carries the
// same class; it must never receive our messages or our close request.
HWND findOwnWindow() {
    HWND candidate = nullptr;
    while ((candidate = FindWindowExW(nullptr, candidate, WINDOW_CLASS, nullptr)) != nullptr) {
        DWORD processId = 0;
        GetWindowThreadProcessId(candidate, &processId);
        if (processId == GetCurrentProcessId()) {
            return candidate;
        }
    }
    return nullptr;
}

void openLink(const NMHDR* header) {
    const auto* link = reinterpret_cast<const NMLINK*>(header);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", link->item.szUrl, nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecute reports success with a value above 32.
    constexpr INT_PTR LAST_ERROR_RESULT = 32;
    if (result <= LAST_ERROR_RESULT) {
        VciLog::writeToLog(LINK_NOT_OPENED_LINE + narrow(link->item.szUrl) + ": error " +
                           std::to_string(result));
    }
}

INT_PTR CALLBACK errorDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextW(dialog, IDC_ERROR_LINK, errorText.c_str());
        SendDlgItemMessageW(dialog, IDC_ERROR_ICON, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_ERROR)), 0);
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_ERROR_LINK && (header->code == NM_CLICK || header->code == NM_RETURN)) {
            openLink(header);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
        // Only OK ends the dialog: Escape and the close box send IDCANCEL, which
        // leaves the error in front of the user.
        if (LOWORD(wParam) == IDOK) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WindowOperations::MSG_ALREADY_INSTALLED:
        MessageBoxW(window, reinterpret_cast<const wchar_t*>(lParam),
                    widen(WindowLayout::ALREADY_INSTALLED_CAPTION).c_str(), MB_OK | MB_ICONINFORMATION);
        return 0;
    case WindowOperations::MSG_SHOW_ERROR:
        errorText = reinterpret_cast<const wchar_t*>(lParam);
        DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ERROR), window, errorDialogProcedure, 0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

int screenScale() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return WindowLayout::scaleForDpi(dpi);
}

int runWindow(Properties& properties) {
    const WindowLayout layout(screenScale());
    instance = GetModuleHandleW(nullptr);
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.cbWndExtra = WINDOW_EXTRA_BYTES;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hIconSm = icon;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
    windowClass.lpszClassName = WINDOW_CLASS;
    RegisterClassExW(&windowClass);

    const std::string displayName = properties.getConnectorDisplayName();
    const int width = layout.getWidth();
    const int height = layout.getHeight();
    HWND window = CreateWindowExW(0, WINDOW_CLASS, widen(WindowLayout::titleFor(displayName)).c_str(), WINDOW_STYLE,
                                  layout.getLeftOn(GetSystemMetrics(SM_CXSCREEN)),
                                  layout.getTopOn(GetSystemMetrics(SM_CYSCREEN)), width, height, nullptr, nullptr,
                                  instance, nullptr);

    const WindowLayout::Box barBox = layout.getProgressBar();
    HWND bar = CreateWindowExW(0, PROGRESS_BAR_CLASS, L"", WS_CHILD | WS_VISIBLE | PBS_MARQUEE, barBox.x, barBox.y,
                               barBox.width, barBox.height, window, nullptr, instance, nullptr);
    const WindowLayout::Box labelBox = layout.getLabel();
    // SS_NOPREFIX: the label shows the display name as it is; an "&" in it is
    // no mnemonic marker.
    HWND label = CreateWindowExW(WS_EX_TRANSPARENT, LABEL_CLASS, L"",
                                 WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX | WS_SYSMENU, labelBox.x, labelBox.y,
                                 labelBox.width, labelBox.height, window, nullptr, instance, nullptr);
    SetWindowTextW(label, widen(WindowLayout::labelFor(displayName)).c_str());
    SendMessageW(bar, PBM_SETMARQUEE, TRUE, 0);

    LOGFONTW fontDescription{};
    fontDescription.lfHeight = -layout.getFontPixelHeight();
    fontDescription.lfQuality = CLEARTYPE_QUALITY;
    HFONT font = CreateFontIndirectW(&fontDescription);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);

    if (closeRequested) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    } else {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DeleteObject(font);
    return static_cast<int>(message.wParam);
}

// One look for the window; the text stays alive while the window handles it.
bool deliver(int message, const std::string& text) {
    HWND window = findOwnWindow();
    if (window == nullptr) {
        return false;
    }
    const std::wstring wideText = widen(text);
    SendMessageW(window, static_cast<UINT>(message), 0, reinterpret_cast<LPARAM>(wideText.c_str()));
    return true;
}

void closeWindow() {
    // Before the look: a window made after it finds the request when it starts.
    closeRequested = true;
    HWND window = findOwnWindow();
    if (window != nullptr) {
        SendMessageW(window, WM_CLOSE, 0, 0);
    }
}

}  // namespace

WindowOperations InstallerWindow::create() {
    WindowOperations window;
    // A Windows session always has a desktop to show the window on.
    window.canShowWindow = [] { return true; };
    window.runWindow = runWindow;
    window.sendToWindow = [](int message, const std::string& text) {
        WindowMessenger::send([message, &text] { return deliver(message, text); }, text);
    };
    window.closeWindow = closeWindow;
    return window;
}

}  // namespace vci
