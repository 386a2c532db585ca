#pragma once

// The log lines and user texts that more than one file writes, or that another
// program or a test looks for. A line written by one file only and looked for by
// nobody else stays at the top of that file.

namespace vci {

// Comes before the location in every log line that names one.
inline constexpr char LOCATION_SEPARATOR[] = "\n\t@";

// The first and the last line of every run's log; a log without the last line is
// one of a run that has not ended, or was killed.
inline constexpr char LOG_STARTING_LINE[] = "Log output starting";
inline constexpr char LOG_COMPLETED_LINE[] = "Log output completed";
// The note on the standard error stream when the log file is refused.
inline constexpr char LOG_REFUSED_NOTE[] =
    "The log file is not a regular file of this user's own; nothing is logged: ";

// Comes before the description of a failure that ended a run or a step of it.
inline constexpr char EXCEPTION_LINE[] = "Exception happened!\n\t";
// The description of a failure that is no exception of a known kind.
inline constexpr char UNKNOWN_FAILURE[] = "Unknown exception";
// A failure code a hook answered that a process cannot end with unchanged,
// followed by the code.
inline constexpr char HOOK_CODE_OUT_OF_RANGE[] = "The failure code is outside 1..255 and ends the run as a failure: ";
// The connector's stop hook answered a failure, in an installation and in an
// uninstallation.
inline constexpr char CONNECTOR_STOP_FAILED[] = "Received a non-zero response code shutting down the connector";
// Followed by what the connector's pre-uninstall hook answered.
inline constexpr char PRE_UNINSTALL_RESULT_LINE[] = "The result code from calling pre-uninstall is: ";

// An installer that was handed over to waits for the one that handed over.
inline constexpr char WAITING_FOR_HANDING_OVER_LINE[] = "Waiting for the installer that handed over to end, process ";
inline constexpr char HANDING_OVER_STILL_RUNS_LINE[] = "The installer that handed over still runs, process ";

// One installer or uninstaller at a time in an installation root: waiting for
// another one, getting the lock after waiting, taking it over from the installer
// that handed over, and giving up after the seconds that follow.
inline constexpr char LOCK_WAITING_LINE[] = "Another installation is in progress; waiting for it to finish";
inline constexpr char LOCK_ACQUIRED_LINE[] = "Acquired the installation lock";
inline constexpr char LOCK_ADOPTED_LINE[] = "Took over the installation lock from the previous installer";
inline constexpr char LOCK_GAVE_UP_LINE[] = "Gave up waiting for the other installation after seconds: ";
// The user text of a run that gave up, around the connector's display name.
inline constexpr char IN_PROGRESS_TEXT_START[] = "Another installation of ";
inline constexpr char IN_PROGRESS_TEXT_END[] = " is in progress.\nWait for it to finish, then try again.";

// An installer starting another one, followed by its location.
// A background update runs beside the user's work: it says that it lowered its
// CPU and disk priority, followed by how; or that it could not, followed by why.
inline constexpr char BACKGROUND_PRIORITY_LINE[] = "Lowered the priority of this background run: ";
inline constexpr char BACKGROUND_PRIORITY_FAILED_LINE[] =
    "Could not lower the priority of this background run, it goes on at normal priority: ";
inline constexpr char HANDING_OVER_LINE[] = "Handing over to the installer";
// Whether the installer archive the previous installer verified is used or,
// failing a check, downloaded again; each followed by the archive.
// A release whose signed statement is refused, each text naming the rule that
// failed, followed by the reason.
inline constexpr char STATEMENT_REFUSED[] = "Release statement refused: ";
inline constexpr char STATEMENT_MISSING[] = "the release data names no statement";
inline constexpr char STATEMENT_BAD_SIGNATURE[] = "its signature does not hold: ";
inline constexpr char STATEMENT_MALFORMED[] = "it is malformed: ";
inline constexpr char STATEMENT_EXPIRED[] = "it expired at ";
inline constexpr char STATEMENT_FROM_FUTURE[] = "it is signed in the future, at ";
inline constexpr char STATEMENT_SERIAL_ROLLED_BACK[] = "its serial is below the one accepted before: ";
inline constexpr char STATEMENT_OTHER_CHANNEL[] = "it is for another channel: ";
inline constexpr char STATEMENT_OTHER_VERSION[] = "it names other versions than the release data: ";
inline constexpr char STATEMENT_UNLISTED_FILE[] = "it does not list a file the release data names: ";
// A fetched file that differs from what the accepted statement says of it.
inline constexpr char STATEMENT_FILE_MISMATCH[] = "A file differs from the release statement: ";
// A statement accepted, with its serial, and the one a hand-over passed on.
inline constexpr char STATEMENT_ACCEPTED[] = "Release statement accepted, serial ";
inline constexpr char STATEMENT_HANDED_OVER_USED[] = "Using the release statement the previous installer accepted";
// The record of accepted serials could not be read as written; its readable
// lines still count.
inline constexpr char STATEMENT_SERIALS_CORRUPT[] = "The record of accepted statement serials is corrupt: ";
// A channel name (from WS_ENV and WS_REL) the record cannot hold as one line.
inline constexpr char STATEMENT_CHANNEL_UNRECORDABLE[] = "No serial can be recorded for a channel with a tab or line break: ";
inline constexpr char HANDED_OVER_ARCHIVE_USED[] = "Using the installer archive the previous installer verified: ";
inline constexpr char HANDED_OVER_ARCHIVE_REFUSED[] = "Not using the installer archive handed over, downloading it: ";
// The Authenticode check of a Windows installer before it is handed over to:
// passed (followed by the program), refused (followed by the program and why).
inline constexpr char PUBLISHER_CHECK_PASSED_LINE[] = "The installer is signed by the required publisher: ";
inline constexpr char PUBLISHER_CHECK_FAILED_LINE[] = "Publisher check failed for ";

// An interactive run where no window can be shown runs as a silent one.
inline constexpr char NO_WINDOW_LINE[] = "No window can be shown on this display; running as a silent run would";
// A message for the window when there is no window, followed by the message.
inline constexpr char MESSAGE_NOT_SHOWN_LINE[] = "No window to show the message in; it was not shown\n\t";
// A link of the error dialog the desktop would not open, followed by the address.
inline constexpr char LINK_NOT_OPENED_LINE[] = "Could not open the link\n\t";
// The notice of an up-to-date installation, in the window or on the output.
inline constexpr char ALREADY_INSTALLED_NOTICE[] =
    "You already have the most recent version of VESPRA Drive Connector installed.";

// A download of the connector packages or of a newer installer has ended well.
inline constexpr char DOWNLOAD_COMPLETE[] = "Download complete";
// Removing an earlier version or one of its folders failed; followed by which
// and why.
inline constexpr char DELETION_ERROR[] = "ERROR happened with deletion of version ";

// What interrupted runs left: a pending record that cannot be used (followed by
// the reason), an incomplete version folder and a leftover staging or retired
// folder (followed by the location).
inline constexpr char PENDING_RECORD_UNUSABLE[] = "The pending update record is unusable and is set aside: ";
inline constexpr char INCOMPLETE_VERSION_SET_ASIDE[] = "Setting aside an incomplete installation folder";
inline constexpr char LEFTOVER_FOLDER_REMOVED[] = "Removing a folder left by an interrupted installation";
// A rename or removal that another program kept from finishing, followed by the
// file it holds (or the folder, where the file cannot be told).
inline constexpr char FILE_IN_USE[] = "A file is in use by another program: ";
// An older version that could not be set aside stays whole, for a later run.
// The uninstall helper's report of what its retries could not remove, one line a file.
inline constexpr char PURGE_LEFT_BEHIND[] = "The uninstall helper could not remove, after retrying: ";
inline constexpr char VERSION_KEPT_FOR_LATER[] = "Keeping it complete for a later run to remove: version ";

// Archives refused while unpacking, each followed by the entry or the file.
inline constexpr char ILLEGAL_ENTRY[] = "Refused archive entry outside its destination: ";
// An entry whose name the system cannot store as it is (a device, a trailing dot
// or blank, a stream, a character the file system refuses).
inline constexpr char UNSTORABLE_ENTRY[] = "Refused archive entry the system cannot store under its name: ";
// An entry that would land on the file of an earlier entry of the archive under
// another name (the two differ only in case where the file system ignores it).
inline constexpr char SAME_FILE_ENTRY[] = "Refused archive entry naming the file of an earlier entry: ";
inline constexpr char CRC_MISMATCH[] = "CRC mismatch. Corrupt file: ";
inline constexpr char SIZE_MISMATCH[] = "Filesizes do not match. Corrupt file: ";
// The cause of a write or an unpacking refused for want of room, whether the free
// space was too small beforehand or the disk filled up.
inline constexpr char NOT_ENOUGH_SPACE[] = "not enough disk space";

// An update by delta: started, done (then the bytes it downloaded) and failed,
// each followed by the earlier version, and the fall-back to the full packages.
inline constexpr char DELTA_UPDATE_STARTED[] = "Updating by delta from ";
inline constexpr char DELTA_UPDATE_DONE[] = "Delta update from ";
inline constexpr char DELTA_BYTES_DOWNLOADED[] = ": bytes downloaded ";
inline constexpr char DELTA_FILES_PATCHED[] = ", files patched ";
inline constexpr char DELTA_UPDATE_FAILED[] = "The update by delta failed, from ";
inline constexpr char DELTA_FALLBACK[] = "Downloading the full packages";

}  // namespace vci
