#pragma once

namespace vci {

// How a program of the suite ends, as whoever started it sees it: the installer,
// the uninstaller and the purge helper. One name per number; where two programs
// give a number different meanings, the comment says what each means by it.
// Besides these, the installer and the uninstaller end with a failure code a
// hook of the connector answered as it is (on Linux only 1..255), and an
// installer that handed over and waited (a background update) ends with the
// code of the one it waited for.
struct ExitCodes {
    // Every program: the run did what it was asked. The purge helper ends with it
    // also when some entries would not go: nobody is left to tell.
    static constexpr int SUCCESS = 0;
    // Installer: the connector's start hook answered 3 (it refused to start) after
    // a first installation, on a machine without an earlier one. There is nothing
    // to go back to and nothing to clean up for a reinstallation, and the hook's
    // code is passed on as it is.
    static constexpr int FIRST_INSTALL_NOT_STARTED = 3;
    // Installer and uninstaller: another installer or uninstaller kept working in
    // the same installation root for longer than this run would wait
    // (QF_VCI_LOCK_WAIT_SECONDS); the user is told so and nothing was done.
    static constexpr int INSTALLATION_IN_PROGRESS = 33;
    // Purge helper: no folder was given, or one that is not a connector version
    // folder (its path lacks the platform's purge marker); nothing was deleted.
    static constexpr int PURGE_DIRECTORY_REFUSED = 42;
    // Purge helper: the process to wait for was not given as a decimal 32-bit
    // number; nothing was deleted.
    static constexpr int PURGE_PROCESS_ID_REFUSED = 43;
    // Installer: on an up-to-date installation, setting up Drive sync failed: the
    // connector's start hook answered a failure.
    static constexpr int DRIVE_SYNC_NOT_SET_UP = 44;
    // Installer: the new version is installed but the connector's start hook
    // answered a failure, other than 3 or with an earlier installation there. The
    // hooks are told to go back to the previous connector, which is started again
    // when the run knows it, and the new version's properties are removed so that
    // the next run installs it again.
    static constexpr int CONNECTOR_NOT_STARTED = 55;
    // Installer: the run handed over to another installer (a newer one from the
    // web service, or the one a background update left) without waiting for it;
    // also when the window was closed before the workflow finished. It is the code
    // a run starts with.
    static constexpr int HANDED_OVER = 66;
    // Installer: the web service could not be reached or answered with a failure,
    // for every attempt; the user is shown the connection message. Uninstaller: a
    // command-line argument, a properties line or the installation folder it was
    // given is illegal.
    static constexpr int EXTERNAL_FAILURE = 77;
    // Installer: the installer it hands over to did not start (it could not be
    // executed, or ended at once with a failure). The same number is what starting
    // the connector's launcher answers when the launcher did not start; the
    // installer logs that and does not end with it.
    static constexpr int PROGRAM_NOT_STARTED = 88;
    // Installer and uninstaller: every other failure (a refused signature, a full
    // disk, an unusable configuration; on Linux also a hook code outside 1..255
    // or one that would read as success, since a process there ends with the low
    // eight bits of its code, where a Windows process keeps all of it).
    static constexpr int GENERAL_FAILURE = 99;
};

}  // namespace vci
