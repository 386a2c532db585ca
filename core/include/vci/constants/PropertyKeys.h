#pragma once

// The keys of the build-time properties files (props/generated.properties and its
// platform copy), which the build writes and every program of the suite reads.

namespace vci {

// The connector version the tree installs, and the installer's own version.
inline constexpr char KEY_CONNECTOR_VERSION[] = "connector.version";
inline constexpr char KEY_INSTALLER_VERSION[] = "installer.version";
// The connector's name as the user sees it, in the window and in messages.
inline constexpr char KEY_DISPLAY_NAME[] = "connector.displayname";
// The folder below the installation root that holds the version folders, and the
// one earlier releases used, where their installations are still looked for.
inline constexpr char KEY_SUBROOT[] = "connector.subroot";
inline constexpr char KEY_SUBROOT_DEFUNCT[] = "connector.subroot.defunct";
// The connector's launcher program, and the one of installations in the earlier
// folder.
inline constexpr char KEY_LAUNCHER[] = "connector.launcher.executable";
inline constexpr char KEY_LAUNCHER_DEFUNCT[] = "connector.launcher.executable.defunct";
// The installer program inside the installer folder.
inline constexpr char KEY_INSTALLER_EXECUTABLE[] = "installer.executable";
// The installer's application bundle, now and in earlier releases.
inline constexpr char KEY_APPBUNDLE[] = "installer.appbundle";
inline constexpr char KEY_APPBUNDLE_DEFUNCT[] = "installer.appbundle.defunct";
// The public key line downloaded archives must be signed with; empty in a build
// without one.
inline constexpr char KEY_RELEASE_PUBLIC_KEY[] = "release.publickey";
// The publisher a Windows installer handed over to must be signed by (its
// Authenticode signer's subject names it); empty: no such check.
inline constexpr char KEY_WINDOWS_PUBLISHER[] = "release.windowspublisher";
// The public key line release statements must be signed with; empty: the release
// key above.
inline constexpr char KEY_RELEASE_STATEMENT_KEY[] = "release.statementkey";

}  // namespace vci
