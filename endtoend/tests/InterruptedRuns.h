#pragma once

#include <functional>
#include <string>

#include "EndToEndWorld.h"

// Installers killed at named points and installers started together, run the
// same way against this build's programs and, under Wine, a Windows build's.
// Each kills every installer of the world the moment the point is seen on
// disk, then a normal run must leave a complete, started installation.
class InterruptedRuns {
public:
    explicit InterruptedRuns(EndToEndWorld& world) : world(world) {}

    // A first installation killed while the packages download, while they are
    // unpacked, while the connector and the installer files go into staging,
    // and after the rename.
    void killFirstInstallationAtEachPoint();
    // A background update killed at four points: the previous connector keeps
    // running and its folder stays complete; the next run completes the update.
    void killBackgroundUpdateAtEachPoint();
    // A roll-over killed after the old connector was stopped.
    void killRollover();

    // `installers` started together, `rounds` times on a fresh machine: every
    // one ends 0, one installs, the others wait for the lock and find it installed.
    void startInstallersTogether(int installers, int rounds);
    // A second installer while the first is stuck: it waits the lock time, then ends 33.
    void secondInstallerGivesUpWhileTheFirstIsStuck();

    // A roll-over while a file of the old version is held open (by a scanner,
    // say): the new version runs, the old one is never left half removed under
    // its name, the log names the file, and once it is let go the next run that
    // installs removes what is left of it. Where an open file keeps nothing from going (Linux), the old
    // version goes in the roll-over itself.
    void rolloverWhileAFileOfTheOldVersionIsHeld();
    // An uninstall while a file of the version is held: the purge helper retries,
    // then leaves the file and what uninstalls the version again, and names the
    // file in the log. Where an open file keeps nothing from going, all goes.
    void uninstallWhileAFileOfTheVersionIsHeld();

private:
    struct KillPoint {
        const char* name;
        std::function<bool()> reached;
    };

    std::string built() const { return world.builtConnectorVersion(); }
    std::string staging(const std::string& version) const;
    std::string bulkyConnector();
    // The sample connector with a data file a scanner holds: bin/scanned.dat.
    std::string scannedConnector();
    bool openFilesKeepTheirFolder() const { return world.programsRun().underWine; }
    void expectCompleteAndStarted(const std::string& version, const std::string& point);
    bool killedAt(const KillPoint& point, const std::function<int()>& start);

    EndToEndWorld& world;
};
