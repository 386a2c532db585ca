#pragma once

#include <string>

#include "EndToEndWorld.h"

// Release statements that a network in between could serve (replayed, rolled
// back, of another version or key) and files that differ from what a true one
// states, against an installation that runs: each is refused with its own log
// line, nothing of the newer release is unpacked or started and the previous
// connector keeps running. Run the same way against this build's programs and,
// under Wine, a Windows build's.
class RefusedStatements {
public:
    explicit RefusedStatements(EndToEndWorld& world) : world(world) {}

    // The table of lies, one newer release each.
    void refuseEachLyingRelease();
    // A replayed statement is refused; once the pipeline re-signed it, the next
    // run takes the release and hands over, and the new installer checks the
    // statement it was given rather than fetching it.
    void acceptFreshStatementAfterARefusedOne();
    // The serial accepted by an installation is kept in its root through an
    // uninstallation: a reinstall into the same root refuses a lower one.
    void refuseLowerSerialAfterAReinstall();

private:
    std::string built() const { return world.builtConnectorVersion(); }
    // Installs the built version from the web; the connector's process id.
    int installBuiltVersion();
    // The log written since `from` characters.
    std::string logSince(std::size_t from) const;

    EndToEndWorld& world;
};
