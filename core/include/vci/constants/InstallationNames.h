#pragma once

// The names of the folders and files of an installation, and of what a run keeps
// in the temporary directory. They are the same on every operating system; the
// names that differ live in the platform profile.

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
// The user name given when the system cannot tell it; the default log file's name
// carries it.
inline constexpr char UNKNOWN_USER_NAME[] = "debug";

// The lock file in an installation root that lets one installer or uninstaller
// at a time work there.
inline constexpr char INSTALLER_LOCK_FILE[] = ".vci-installer.lock";
// The highest release-statement serial each channel's installers accepted in an
// installation root. It lies in the root itself, beside the lock, so that an
// uninstallation (which removes version folders) leaves it for the next
// installation into the same root.
inline constexpr char STATEMENT_SERIALS_FILE[] = ".vci-statement-serials";
// The release's signed statement of its files, beside them in the release folder,
// and where an installer that hands over leaves the one it accepted.
inline constexpr char RELEASE_STATEMENT_FILE[] = "release-statement.json";
// Where a lock belongs to the process that took it (Windows), the byte locked
// for the run, and the byte a program the holder hands over to locks first: a
// run that gets the run byte while the queue byte is taken lets go again, so the
// successor gets the lock before anyone else once the holder lets go.
inline constexpr unsigned INSTALLER_LOCK_RUN_BYTE = 0;
inline constexpr unsigned INSTALLER_LOCK_QUEUE_BYTE = 1;
// How long a hand-over waits for the successor to queue for the lock, and the
// successor for the lock.
inline constexpr unsigned HAND_OVER_LOCK_WAIT_SECONDS = 60;

// Every folder a run makes in the shared temporary directory is named this
// prefix followed by random characters; the sweep of stale folders looks for it.
inline constexpr char TEMPORARY_FOLDER_PREFIX[] = "vci-tmp-";
// The folder inside a run's temporary folder that downloads go to by default.
inline constexpr char DOWNLOAD_FOLDER_PREFIX[] = "download-";
// What a download-only run fetched without being told where: a folder of its own
// in the temporary directory that outlives the run and that no sweep takes.
inline constexpr char KEPT_DOWNLOADS_FOLDER_PREFIX[] = "vci-downloads-";
// The download folder's subfolder the files of a delta update are fetched into,
// so that nothing of a delta is ever taken for a full package there.
inline constexpr char DELTA_DOWNLOAD_FOLDER[] = "_delta";
// A downloaded archive's detached signature lies beside it under its name plus
// this.
inline constexpr char SIGNATURE_SUFFIX[] = ".minisig";

}  // namespace vci
