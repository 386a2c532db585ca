#pragma once

#include <functional>
#include <map>
#include <string>

#include "EndToEndWorld.h"

// Updates by delta whose changed files travel as patches, run the same way
// against this build's programs and, under Wine, a Windows build's. The
// earlier version carries a 2 MB file of random bytes that the newer one
// changes in a few places, so its patch is a few hundred bytes.
class DeltaPatchRuns {
public:
    explicit DeltaPatchRuns(EndToEndWorld& world) : world(world) {}

    // The update patches the file, downloads far less than the file, and ends
    // with exactly the manifest's files.
    void updateByPatches();
    // A base changed on disk, a patch cut short, a patch for another base and a
    // patch whose result differs: each falls back to the full packages with
    // the reason, naming the file, in the log, the installed version untouched.
    void eachPatchFaultFallsBack();
    // Signed manifests past the entry limit and past the byte limit: the
    // update falls back at once. `peak`: the installer runs' largest resident
    // size (KiB); `baseline`: that of a run whose manifest is of another version.
    void manifestsPastTheLimitsFallBack(long& baseline, long& peak);

private:
    std::string earlier() const { return world.builtConnectorVersion(); }
    std::string platform() const { return world.programsRun().platform; }
    std::string dataFile() const;
    // An installation's files, leaving out what its connector and hooks write while it runs.
    std::map<std::string, std::string> installedFiles(const std::string& version) const;
    std::string newRelease() const;
    std::string deltaName(const std::string& ending) const;
    // A fresh machine with the earlier version installed and the newer release
    // published with a delta from it.
    void installEarlierAndPublishNewer();
    EndToEndWorld::Run updateInBackground() { return world.runInstaller({"-updateinbackground", "true"}); }
    // Rewrites the platform delta package's inner archive entry or the manifest, and signs it again.
    void rewritePatch(const std::function<std::string(const std::string&)>& change);
    void rewriteManifest(const std::function<std::string(const std::string&)>& change);
    void signAgain(const std::string& file);
    // The new version holds the manifest's files, nothing else but the installer's own and what runs write.
    void expectTheManifestsFiles(const std::string& what);
    void expectFallback(const std::string& what, const std::string& reason, const std::map<std::string, std::string>& before);
    // Requests for the new release's full packages in the service's log from `since` on.
    std::size_t fullPackagesFetched(std::size_t since) const;

    EndToEndWorld& world;
    std::string earlierRelease;
    // The manifest as the release made it, before a case spoils it.
    std::string publishedManifest;
};
