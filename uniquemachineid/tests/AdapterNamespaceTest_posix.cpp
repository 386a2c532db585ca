/*
 * Checks the identifier from outside, by running a probe program in a network namespace whose
 * adapters the test has set up with the ip tool. The fixture makes two namespaces for each test,
 * one where the probe runs and one that takes the far ends of the veth pairs. The tests then add
 * adapters, run the probe and compare its trimmed output with fixed texts. Where namespaces cannot
 * be made the tests are skipped rather than failed.
 */
#include <gtest/gtest.h>

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>

#include <unistd.h>

#include "vci/testsupport/TemporaryFolder.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

// Runs the identifier inside network namespaces made here, where the test decides
// which adapters exist and in which order.

namespace {

const std::string IP_TOOL = "ip";

struct CommandResult {
    int exitCode;
    std::string output;
};

// Sends the program's standard output and standard error into one pipe, so a failure message lands
// in the same text as normal output. The pipe is read to its end before waiting for the exit code;
// waiting first could hang once a talkative program had filled the pipe.
CommandResult runCommand(const std::string& program, const std::vector<std::string>& args) {
    Poco::Pipe outPipe;
    Poco::ProcessHandle handle = Poco::Process::launch(program, args, nullptr, &outPipe, &outPipe);
    Poco::PipeInputStream out(outPipe);
    std::string output;
    Poco::StreamCopier::copyToString(out, output);
    return CommandResult{handle.wait(), output};
}

class AdapterNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test runs apart and the counter keeps tests within one
        // process apart: process 1234 gets vcimid1234_0 and vcimidpeer1234_0 for its first test.
        static std::atomic<int> counter{0};
        const std::string suffix = std::to_string(getpid()) + "_" + std::to_string(counter++);
        space = "vcimid" + suffix;
        peerSpace = "vcimidpeer" + suffix;
        // Called through runCommand and not ip(), because a failure here means missing rights or
        // support and leads to a skip, while ip() would record a test failure.
        CommandResult added = runCommand(IP_TOOL, {"netns", "add", space});
        if (added.exitCode != 0) {
            GTEST_SKIP() << "network namespaces are not available here: " << added.output;
        }
        // Set only after the namespace exists. TearDown also runs after a skip or a failed
        // assertion in SetUp, and these flags keep it from deleting what was never made.
        ownsSpace = true;
        ASSERT_EQ(ip({"netns", "add", peerSpace}), 0);
        ownsPeerSpace = true;
    }

    void TearDown() override {
        if (ownsSpace) {
            runCommand(IP_TOOL, {"netns", "del", space});
        }
        if (ownsPeerSpace) {
            runCommand(IP_TOOL, {"netns", "del", peerSpace});
        }
    }

    // Records a failure without stopping the test and hands back the exit code, so that SetUp can
    // stop on it with ASSERT_EQ.
    int ip(const std::vector<std::string>& args) {
        CommandResult result = runCommand(IP_TOOL, args);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return result.exitCode;
    }

    // An Ethernet adapter inside the namespace; its peer end lives elsewhere so
    // it is the only trace of the pair the identifier sees.
    void addEthernetAdapter(const std::string& name, const std::string& address) {
        ip({"-n", space, "link", "add", name, "type", "veth", "peer", "name", name + "p", "netns", peerSpace});
        // The kernel picks a random address for a new veth end, so the wanted one is set
        // afterwards; without it the identifier would differ on each run.
        ip({"-n", space, "link", "set", name, "address", address});
    }

    void setAddress(const std::string& name, const std::string& address) {
        ip({"-n", space, "link", "set", name, "address", address});
    }

    // Appends the probe's words to "ip netns exec <space>" and trims the line end from what comes
    // back. Error output is part of that text too, so a probe that prints a warning no longer
    // matches the expected identifier.
    std::string identifierInside(const std::vector<std::string>& probe = {MACHINE_IDENTIFIER_PROBE}) {
        std::vector<std::string> words = {"netns", "exec", space};
        words.insert(words.end(), probe.begin(), probe.end());
        CommandResult result = runCommand(IP_TOOL, words);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return Poco::trim(result.output);
    }

    std::string space;
    std::string peerSpace;
    bool ownsSpace = false;
    bool ownsPeerSpace = false;
};

}  // namespace

TEST_F(AdapterNamespaceTest, SingleEthernetAdapterGivesItsKnownIdentifier) {
    addEthernetAdapter("eth0", "00:11:22:33:44:55");
    // The same text that the encoding test expects for these six address bytes, which ties the
    // adapter listing to the hashing.
    EXPECT_EQ(identifierInside(), "PLcxlVMLwGk");
}

TEST_F(AdapterNamespaceTest, LoopbackAndTunnelDevicesChangeNothing) {
    addEthernetAdapter("eth0", "00:11:22:33:44:55");
    ip({"-n", space, "link", "set", "lo", "up"});
    // A tun device carries IP packets and has no Ethernet address, so it must stay out of the
    // hashed list.
    ip({"-n", space, "tuntap", "add", "dev", "tun0", "mode", "tun"});
    EXPECT_EQ(identifierInside(), "PLcxlVMLwGk");
}

TEST_F(AdapterNamespaceTest, SwappingTwoAdaptersChangesTheIdentifier) {
    addEthernetAdapter("eth0", "00:11:22:33:44:55");
    addEthernetAdapter("eth1", "02:11:22:33:44:ff");
    EXPECT_EQ(identifierInside(), "uLN3yJqpOxq");

    // Only the addresses trade places; the names and the order of creation stay. The set of
    // addresses is therefore the same as before, and the new text can only come from their order
    // in the list.
    setAddress("eth0", "02:11:22:33:44:ff");
    setAddress("eth1", "00:11:22:33:44:55");
    EXPECT_EQ(identifierInside(), "RsDjtrjSRhi");
}

TEST_F(AdapterNamespaceTest, NoEthernetAdapterGivesAnEmptyText) {
    ip({"-n", space, "tuntap", "add", "dev", "tun0", "mode", "tun"});
    EXPECT_EQ(identifierInside(), "");
}

// The Windows build's probe under Wine, when VCI_WINDOWS_BUILD_DIR names one. Its
// Wine prefix is made inside the namespace, so that Wine's own network service,
// which answers the adapter list, sees the namespace's adapters.
TEST_F(AdapterNamespaceTest, WindowsProgramUnderWineGivesTheSameIdentifier) {
    const char* build = std::getenv("VCI_WINDOWS_BUILD_DIR");
    if (build == nullptr || *build == '\0') GTEST_SKIP() << "VCI_WINDOWS_BUILD_DIR names no Windows build";
    vci::testsupport::TemporaryFolder prefixHome;
    addEthernetAdapter("eth0", "00:11:22:33:44:55");
    const std::string windowsBuild = build;
    // The first word replaces the default probe with the Wine runner, which gets the Windows probe
    // after "--". The expected text is the one the native probe gives for the same address.
    EXPECT_EQ(identifierInside({VCI_WINE_RUN, "--build-dir", prefixHome.path(), "--dll-dir",
                                windowsBuild + "/stage/bin/win64", "--",
                                windowsBuild + "/testroot/bin/win64/machineidentifierprobe.exe"}),
              "PLcxlVMLwGk");
    // The prefix's server must be gone before its folder goes.
    runCommand("/usr/bin/env", {"WINEPREFIX=" + prefixHome.path() + "/wine-prefix", "wineserver", "-k"});
}
