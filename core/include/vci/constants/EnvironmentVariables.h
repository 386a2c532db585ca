#pragma once

// The names of the environment variables the programs of the suite read or set.
// Variables of the libraries the suite calls but does not contain (the endpoint
// manager's WS_ENV and WS_REL, the system's proxy and trust-store variables) are
// named by those libraries.

namespace vci {

// The installation root; takes precedence over -installationroot.
inline constexpr char ENV_INSTALL_ROOT[] = "QF_VPC_INSTALL_ROOT";
// The log file, instead of the one in the temporary directory.
inline constexpr char ENV_DEBUG_LOG[] = "QF_DEBUG_LOG";
// The base URL of the release web service, replacing what the endpoint manager
// answers when set and not empty.
inline constexpr char ENV_SERVICE[] = "QF_VCI_SERVICE";
// A proxy for the web service, tried before the system's.
inline constexpr char ENV_PROXY_HOST[] = "QF_PROXY_HOST";
inline constexpr char ENV_PROXY_PORT[] = "QF_PROXY_PORT";
inline constexpr char ENV_PROXY_USERNAME[] = "QF_PROXY_USERNAME";
inline constexpr char ENV_PROXY_PASSWORD[] = "QF_PROXY_PASSWORD";
// How many seconds a run waits for another one working in the same root, and how
// long when the variable is unset or not a number.
inline constexpr char ENV_LOCK_WAIT_SECONDS[] = "QF_VCI_LOCK_WAIT_SECONDS";
inline constexpr unsigned DEFAULT_LOCK_WAIT_SECONDS = 120;
// The process id of an installer that handed over without waiting for the one
// it started; the new one waits for it to end, at most the seconds given here,
// before it removes any version the old one may still run from.
inline constexpr char ENV_HANDED_OVER_BY[] = "QF_VCI_HANDED_OVER_BY";
inline constexpr unsigned HANDED_OVER_BY_WAIT_SECONDS = 30;
// The handed-over lock's handle number, set by an installer for the one it starts.
inline constexpr char ENV_INSTALLER_LOCK[] = "QF_VCI_INSTALLER_LOCK";

// The system's own: the user's data folder of the desktop conventions and the home
// folder below which it lies by default (Linux), the user's profile folder
// (Windows), and the displays whose absence makes an interactive run a silent one.
inline constexpr char ENV_XDG_DATA_HOME[] = "XDG_DATA_HOME";
inline constexpr char ENV_HOME[] = "HOME";
inline constexpr char ENV_USERPROFILE[] = "USERPROFILE";
inline constexpr char ENV_DISPLAY[] = "DISPLAY";
inline constexpr char ENV_WAYLAND_DISPLAY[] = "WAYLAND_DISPLAY";

}  // namespace vci
