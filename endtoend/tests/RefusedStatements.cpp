/*
 * Runs real installers against releases whose signed statement or archive has been made wrong, and
 * checks that each is refused while the connector already running stays up. Every test starts from
 * a normal installation, whose accepted statement sets the serial that later ones are compared
 * with. A release is then made, altered, and offered to a further silent run, which is judged by
 * its exit code, the part of the log it added, and what is on disk. Two further tests show that a
 * refusal does not block a freshly signed statement, and that the accepted serial outlives an
 * uninstall.
 */
#include "RefusedStatements.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "LyingFront.h"
#include "vci/constants/LogTexts.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TextSearch.h"
#include "vci/testsupport/Waiting.h"

using vci::testsupport::contains;
using vci::testsupport::readFile;

namespace {

constexpr const char* NEWER = "9.1.0.0";
constexpr const char* INSTALLER_ARCHIVE = "vespraconnectorinstaller.zip";
// What a refused run ends with, as a refused signature does.
constexpr int REFUSED_EXIT_CODE = 99;
// A run ending with this has passed the work to another installer, so its exit does not mean the
// new version is in place; wait for the connector or the log as well.
constexpr int HANDED_OVER_EXIT_CODE = 66;

// Formats in UTC because the text ends in a literal Z; local time would shift the moment by the
// zone's offset.
std::string utcDaysAgo(int days) {
    const std::time_t moment = std::time(nullptr) - static_cast<std::time_t>(days) * 24 * 3600;
    std::tm parts{};
    gmtime_r(&moment, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Changes a file of a release without touching the statement made for it, so the two no longer
// agree. Binary mode keeps the other bytes as they were, and the temporary stream is closed before
// the function returns, so a run started next reads the whole file.
void rewrite(const std::string& file, const std::function<void(std::string&)>& change) {
    std::string bytes = readFile(file);
    change(bytes);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// One way to falsify a release, together with the evidence its refusal must leave in the log.
struct Lie {
    const char* name;
    // Changes the newer release; may put a server in front of the service,
    // which lives as long as the returned object.
    std::function<std::shared_ptr<void>(EndToEndWorld&, const std::string& release)> apply;
    std::string line;    // the refusal's log line, or its start
    std::string detail;  // and what else the line must say
};

// An empty pointer tells the loop that no server was put in front, so it has no byte count to
// check.
std::shared_ptr<void> none() { return nullptr; }

}  // namespace

// Returns the connector's process id, or 0 if it did not come up. The checks here are EXPECTs
// because GoogleTest's ASSERT macros need a void function; callers therefore assert on the result.
int RefusedStatements::installBuiltVersion() {
    world.makeRelease(built(), world.builtInstallerVersion());
    world.startService();
    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
    EXPECT_EQ(run.exitCode, 0) << run.err << world.log();
    EXPECT_TRUE(contains(world.log(), vci::STATEMENT_ACCEPTED)) << world.log();
    return world.waitForConnector(built());
}

// Takes a log size noted earlier and returns what was written after it. A size beyond the end
// gives an empty string, where substr alone would throw.
std::string RefusedStatements::logSince(std::size_t from) const {
    const std::string log = world.log();
    return from < log.size() ? log.substr(from) : std::string();
}

// All the lies run against one installation, so the process id noted at the start must still hold
// after the last of them.
void RefusedStatements::refuseEachLyingRelease() {
    const int running = installBuiltVersion();
    ASSERT_NE(running, 0) << world.log();

    const std::string refused = vci::STATEMENT_REFUSED;
    const Lie lies[] = {
        {"replayed past its expiry",
         [](EndToEndWorld& w, const std::string& r) {
             // Signed ten days ago and good for seven, the statement ran out three days ago.
             w.restate(r, {"--signed-at", utcDaysAgo(10), "--expiry", "7d"});
             return none();
         },
         refused + vci::STATEMENT_EXPIRED, ""},
        {"serial below the one accepted",
         [](EndToEndWorld& w, const std::string& r) {
             // Refused only because the installation before it recorded a higher serial. The
             // expected detail stops after "5 < ", leaving the accepted number open.
             w.restate(r, {"--serial", "5"});
             return none();
         },
         refused + vci::STATEMENT_SERIAL_ROLLED_BACK, "5 < "},
        {"another installer version than the answer",
         [](EndToEndWorld& w, const std::string& r) {
             w.restate(r, {"--installer-version", "9.0.0.0"});
             return none();
         },
         refused + vci::STATEMENT_OTHER_VERSION, "installer 9.0.0.0"},
        {"another channel",
         [](EndToEndWorld& w, const std::string& r) {
             w.restate(r, {"--environment", "qa"});
             return none();
         },
         refused + vci::STATEMENT_OTHER_CHANNEL, "qa/current"},
        {"signed by another key",
         [](EndToEndWorld& w, const std::string& r) {
             std::system(("minisign -G -W -p '" + w.path("keys/other.pub") + "' -s '" + w.path("keys/other.sec") +
                          "' > /dev/null 2>&1")
                             .c_str());
             w.restate(r, {"--secret-key", w.path("keys/other.sec")});
             return none();
         },
         refused + vci::STATEMENT_BAD_SIGNATURE, "another key"},
        {"installer archive one byte longer",
         [](EndToEndWorld&, const std::string& r) {
             // One extra byte makes the size wrong, so the refusal must speak of bytes and not of
             // the hash.
             rewrite(r + "/" + INSTALLER_ARCHIVE, [](std::string& bytes) { bytes += 'x'; });
             return none();
         },
         vci::STATEMENT_FILE_MISMATCH, "bytes stated"},
        {"installer archive with another hash",
         [](EndToEndWorld&, const std::string& r) {
             // Flipping one bit keeps the size as stated, so only the hash can give the change
             // away.
             rewrite(r + "/" + INSTALLER_ARCHIVE, [](std::string& bytes) { bytes[bytes.size() / 2] ^= 0x01; });
             return none();
         },
         vci::STATEMENT_FILE_MISMATCH, "SHA-256"},
        {"installer archive whose body never ends",
         [](EndToEndWorld& w, const std::string&) {
             // The front is given the real service's address and the one path to lie about; the
             // run is then pointed at the front.
             auto front = std::make_shared<LyingFront>(w.service().baseUrl(),
                                                       std::string(NEWER) + "/" + INSTALLER_ARCHIVE);
             w.setServiceUrl(front->baseUrl());
             return std::shared_ptr<void>(front);
         },
         vci::STATEMENT_FILE_MISMATCH, "bytes stated"},
    };
    for (const auto& lie : lies) {
        SCOPED_TRACE(lie.name);
        const std::string release = world.makeRelease(NEWER, NEWER);
        // Noted just before the run, so that refusals logged for earlier lies cannot satisfy this
        // one's checks.
        const std::size_t before = world.log().size();
        std::shared_ptr<void> front = lie.apply(world, release);

        const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
        world.setServiceUrl("");
        // The cast holds only because LyingFront is the sole type a lie returns; one returning
        // another object would need its own handling. The count has to be read before the reset
        // below destroys the front.
        if (auto* lying = static_cast<LyingFront*>(front.get())) {
            // Cut at the stated size, give or take what was under way.
            EXPECT_LT(lying->endlessBytesSent(), 256u * 1024 * 1024);
        }
        front.reset();

        const std::string log = logSince(before);
        EXPECT_EQ(run.exitCode, REFUSED_EXIT_CODE) << run.err << log;
        std::size_t at = log.find(lie.line);
        EXPECT_NE(at, std::string::npos) << log;
        if (at != std::string::npos) {
            // Cuts out the rest of the refusal's line, so the detail must stand there and not
            // elsewhere in the log. On a last line without a newline, the huge count simply
            // reaches the end.
            const std::string line = log.substr(at, log.find('\n', at) - at);
            EXPECT_TRUE(contains(line, lie.detail)) << line;
        }
        EXPECT_FALSE(contains(log, "Handing over to the installer")) << log;
        EXPECT_FALSE(EndToEndWorld::exists(world.location(NEWER))) << "the newer release was installed";
        // The same process id shows that the connector was neither stopped nor restarted.
        EXPECT_EQ(world.connectorPid(built()), running) << "the previous connector stopped";
    }
}

void RefusedStatements::acceptFreshStatementAfterARefusedOne() {
    ASSERT_NE(installBuiltVersion(), 0) << world.log();
    const std::string release = world.makeRelease(NEWER, NEWER);
    world.restate(release, {"--signed-at", utcDaysAgo(10), "--expiry", "7d"});
    std::size_t before = world.log().size();
    EXPECT_EQ(world.runInstaller({"-mode", "silent"}).exitCode, REFUSED_EXIT_CODE) << logSince(before);
    EXPECT_TRUE(contains(logSince(before), vci::STATEMENT_EXPIRED)) << logSince(before);

    const std::string resigned = world.resignNewestStatement();
    EXPECT_TRUE(contains(resigned, "release-statement.json serial ")) << resigned;
    before = world.log().size();
    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
    EXPECT_EQ(run.exitCode, HANDED_OVER_EXIT_CODE) << run.err << logSince(before);
    ASSERT_NE(world.waitForConnector(NEWER), 0) << logSince(before);
    // The run that handed over may end before the installer it started, so the completion line is
    // waited for before the log is read.
    ASSERT_TRUE(vci::testsupport::waitUntil(
        [&] { return contains(logSince(before), "Completed installation for the connector version v9.1.0.0"); },
        std::chrono::seconds(60)))
        << logSince(before);
    const std::string log = logSince(before);
    EXPECT_TRUE(contains(log, vci::STATEMENT_ACCEPTED)) << log;
    EXPECT_TRUE(contains(log, vci::STATEMENT_HANDED_OVER_USED)) << log;
    // Counts over the whole service log, refused run included. The space after the name keeps
    // requests for longer names out of the count.
    EXPECT_EQ(vci::testsupport::countOf(world.service().log(), "GET /releases/9.1.0.0/release-statement.json "),
              2u)  // the refused run's and the accepted one's; the new installer fetched none
        << world.service().log();
}

// The uninstall removes the version's folder, so the refusal shows that the accepted serial is
// kept somewhere that outlasts it.
void RefusedStatements::refuseLowerSerialAfterAReinstall() {
    ASSERT_NE(installBuiltVersion(), 0) << world.log();
    const EndToEndWorld::Run uninstall = world.runProgram(world.installedProgram(built(), "vciuninstall"), {});
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err << world.log();
    // The folder can outlive the uninstaller's own exit; starting the next run too early could let
    // it find the old installation.
    ASSERT_TRUE(vci::testsupport::waitUntil([&] { return !EndToEndWorld::exists(world.location(built())); },
                                            std::chrono::seconds(60)))
        << world.log();

    world.restate(world.path("releases/" + world.builtInstallerVersion()), {"--serial", "5"});
    const std::size_t before = world.log().size();
    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
    const std::string log = logSince(before);
    EXPECT_EQ(run.exitCode, REFUSED_EXIT_CODE) << run.err << log;
    EXPECT_TRUE(contains(log, std::string(vci::STATEMENT_REFUSED) + vci::STATEMENT_SERIAL_ROLLED_BACK)) << log;
    EXPECT_FALSE(EndToEndWorld::exists(world.location(built()) + "/vci/bin")) << "installer files were unpacked";
    // Zero means that no connector of that version is running.
    EXPECT_EQ(world.connectorPid(built()), 0) << "a connector was started";
}
