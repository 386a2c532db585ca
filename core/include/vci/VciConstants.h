#pragma once

// The names the programs of the suite share: folders and files of an
// installation, the keys of the build-time properties files and the separator
// of the log lines that name a location. They are the same on every operating
// system; the names that differ live in the platform profile.

namespace vci {

// The installer's own folder inside an installation; the purge helper leaves it
// for last.
inline constexpr char INSTALLER_FOLDER[] = "vci";
// The folder of a program tree that holds the build-time properties files.
inline constexpr char PROPS_FOLDER[] = "props";
// Where older trees kept the properties files: resources/vci.
inline constexpr char RESOURCES_FOLDER[] = "resources";
// The folder of a program tree above the platform's program folder.
inline constexpr char BIN_FOLDER[] = "bin";
// The folder of connector package archives, in a source and a download folder.
inline constexpr char PACKAGES_FOLDER[] = "packages";
// Version folders and version texts are the version's numbers behind this prefix.
inline constexpr char VERSION_FOLDER_PREFIX[] = "v";
// The build-time properties file; a copy with the platform tag appended holds the
// platform's own values.
inline constexpr char PROPERTIES_FILE[] = "generated.properties";
// The record of a background update waiting to be rolled over.
inline constexpr char UPDATE_PENDING_FILE[] = "UpdatePending.json";
// A pending record that could not be used is kept under its name plus this, for
// diagnosis, and no longer steers any run.
inline constexpr char UNUSABLE_SUFFIX[] = ".unusable";

// A version is unpacked under ".v<numbers>.staging" beside the version folders and
// renamed to "v<numbers>" only once every file of it is on disk; a version folder
// on its way out is first renamed to ".v<numbers>.retired". Names that begin with
// the prefix are never taken for installed versions.
inline constexpr char SET_ASIDE_PREFIX[] = ".";
inline constexpr char STAGING_SUFFIX[] = ".staging";
inline constexpr char RETIRED_SUFFIX[] = ".retired";
// A file is written under its name plus this, then renamed over the real one.
inline constexpr char PARTIAL_FILE_SUFFIX[] = ".tmp";
// The hook bundle folder below the platform's program folder, with "/" between
// its folders whatever the platform; the build lays bundles out at the same path.
inline constexpr char HOOKS_BUNDLE_PATH[] = VCI_HOOKS_BUNDLE_PATH;

// The folder below the user's data folder that holds the installation root by
// default.
inline constexpr char INSTALLATION_ROOT_FOLDER[] = "Quillfern";
// The user name given when the system cannot tell it.
inline constexpr char UNKNOWN_USER_NAME[] = "debug";

// Every folder a run makes in the shared temporary directory is named this
// prefix followed by random characters; the sweep of stale folders looks for it.
inline constexpr char TEMPORARY_FOLDER_PREFIX[] = "vci-tmp-";
// The folder inside a run's temporary folder that downloads go to by default.
inline constexpr char DOWNLOAD_FOLDER_PREFIX[] = "download-";
// What a download-only run fetched without being told where: a folder of its own
// in the temporary directory that outlives the run and that no sweep takes.
inline constexpr char KEPT_DOWNLOADS_FOLDER_PREFIX[] = "vci-downloads-";

// The lock file in an installation root that lets one installer or uninstaller
// at a time work there.
inline constexpr char INSTALLER_LOCK_FILE[] = ".vci-installer.lock";
// The handed-over lock's handle number, from an installer to the one it starts.
inline constexpr char ENV_INSTALLER_LOCK[] = "QF_VCI_INSTALLER_LOCK";
// Where a lock belongs to the process that took it (Windows), the byte locked
// for the run, and the byte a program the holder hands over to locks first: a
// run that gets the run byte while the queue byte is taken lets go again, so the
// successor gets the lock before anyone else once the holder lets go.
inline constexpr unsigned INSTALLER_LOCK_RUN_BYTE = 0;
inline constexpr unsigned INSTALLER_LOCK_QUEUE_BYTE = 1;
// How long a hand-over waits for the successor to queue for the lock, and the
// successor for the lock.
inline constexpr unsigned HAND_OVER_LOCK_WAIT_SECONDS = 60;
// The process id of an installer that handed over without waiting for the one
// it started, which waits for it to end before it removes any version.
inline constexpr char ENV_HANDED_OVER_BY[] = "QF_VCI_HANDED_OVER_BY";
inline constexpr unsigned HANDED_OVER_BY_WAIT_SECONDS = 30;
inline constexpr char WAITING_FOR_HANDING_OVER_LINE[] = "Waiting for the installer that handed over to end, process ";
inline constexpr char HANDING_OVER_STILL_RUNS_LINE[] = "The installer that handed over still runs, process ";
// How many seconds a run waits for another one working in the same root.
inline constexpr char ENV_LOCK_WAIT_SECONDS[] = "QF_VCI_LOCK_WAIT_SECONDS";
inline constexpr unsigned DEFAULT_LOCK_WAIT_SECONDS = 120;
// The exit code of a run that gave up waiting for another one.
inline constexpr int INSTALLATION_IN_PROGRESS_EXIT_CODE = 33;

inline constexpr char LOCK_WAITING_LINE[] = "Another installation is in progress; waiting for it to finish";
inline constexpr char LOCK_ACQUIRED_LINE[] = "Acquired the installation lock";
inline constexpr char LOCK_ADOPTED_LINE[] = "Took over the installation lock from the previous installer";
inline constexpr char LOCK_GAVE_UP_LINE[] = "Gave up waiting for the other installation after seconds: ";
// The user text of a run that gave up, around the connector's display name.
inline constexpr char IN_PROGRESS_TEXT_START[] = "Another installation of ";
inline constexpr char IN_PROGRESS_TEXT_END[] =
    " is in progress.\nWait for it to finish, then try again.";

// Log lines of records and versions found unusable and set aside.
inline constexpr char PENDING_RECORD_UNUSABLE[] = "The pending update record is unusable and is set aside: ";
inline constexpr char PENDING_RECORD_NOT_SET_ASIDE[] = "The unusable pending update record could not be set aside: ";
inline constexpr char PENDING_RECORD_MISSING_MEMBER[] = "it has no value for ";
inline constexpr char PENDING_RECORD_INSTALLER_MISSING[] = "the installer it names is not there";
inline constexpr char PENDING_RECORD_INSTALLER_NOT_RUNNABLE[] = "the installer it names cannot be run";
inline constexpr char INCOMPLETE_VERSION_SET_ASIDE[] = "Setting aside an incomplete installation folder";
inline constexpr char LEFTOVER_FOLDER_REMOVED[] = "Removing a folder left by an interrupted installation";

// Comes before the location in every log line that names one.
inline constexpr char LOCATION_SEPARATOR[] = "\n\t@";

// Keys of the build-time properties files.
inline constexpr char KEY_CONNECTOR_VERSION[] = "connector.version";
inline constexpr char KEY_INSTALLER_VERSION[] = "installer.version";
inline constexpr char KEY_DISPLAY_NAME[] = "connector.displayname";
inline constexpr char KEY_SUBROOT[] = "connector.subroot";
inline constexpr char KEY_SUBROOT_DEFUNCT[] = "connector.subroot.defunct";
inline constexpr char KEY_LAUNCHER[] = "connector.launcher.executable";
inline constexpr char KEY_LAUNCHER_DEFUNCT[] = "connector.launcher.executable.defunct";
inline constexpr char KEY_INSTALLER_EXECUTABLE[] = "installer.executable";
inline constexpr char KEY_APPBUNDLE[] = "installer.appbundle";
inline constexpr char KEY_APPBUNDLE_DEFUNCT[] = "installer.appbundle.defunct";
inline constexpr char KEY_RELEASE_PUBLIC_KEY[] = "release.publickey";

// Log lines and the note on the standard error stream about the log itself.
inline constexpr char LOG_REFUSED_NOTE[] =
    "The log file is not a regular file of this user's own; nothing is logged: ";
inline constexpr char HANDED_OVER_ARCHIVE_USED[] = "Using the installer archive the previous installer verified: ";
inline constexpr char HANDED_OVER_ARCHIVE_REFUSED[] = "Not using the installer archive handed over, downloading it: ";
inline constexpr char STALE_TEMPORARY_FOLDER_REMOVED[] = "Removed a stale temporary folder";
inline constexpr char HOOK_CODE_OUT_OF_RANGE[] = "The failure code is outside 1..255 and ends the run as a failure: ";

// Delta updates: the release's files that changed against an earlier connector
// version, with a manifest of every file of the new one. The download folder's
// subfolder the delta files are fetched into, so that nothing of a delta is ever
// taken for a full package there.
inline constexpr char DELTA_DOWNLOAD_FOLDER[] = "_delta";
// The manifest's keys.
inline constexpr char DELTA_KEY_VERSION[] = "version";
inline constexpr char DELTA_KEY_FROM[] = "from";
inline constexpr char DELTA_KEY_PLATFORM[] = "platform";
inline constexpr char DELTA_KEY_FILES[] = "files";
inline constexpr char DELTA_KEY_PATH[] = "path";
inline constexpr char DELTA_KEY_SIZE[] = "size";
inline constexpr char DELTA_KEY_SHA256[] = "sha256";
inline constexpr char DELTA_KEY_MODE[] = "mode";
inline constexpr char DELTA_KEY_FROM_EARLIER[] = "fromEarlier";
// Log lines of an update by delta; each is followed by the earlier version.
inline constexpr char DELTA_UPDATE_STARTED[] = "Updating by delta from ";
inline constexpr char DELTA_UPDATE_DONE[] = "Delta update from ";
inline constexpr char DELTA_BYTES_DOWNLOADED[] = ": bytes downloaded ";
inline constexpr char DELTA_UPDATE_FAILED[] = "The update by delta failed, from ";
inline constexpr char DELTA_FALLBACK[] = "Downloading the full packages";

}  // namespace vci
