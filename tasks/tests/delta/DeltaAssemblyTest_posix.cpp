/*
 * Tests the parts of delta assembly that depend on POSIX file systems: links and named pipes,
 * permission bits, and hard links as against copies. Each test makes a small installed folder and
 * a manifest text, then assembles into a staging folder and looks at the result with file system
 * calls. Contents are kept correct throughout, so that the kind of file, its mode or its inode is
 * what decides the outcome.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "delta/DeltaAssembly.h"
#include "delta/DeltaFixture.h"
#include "delta/DeltaManifest.h"
#include "vci/testsupport/TemporaryFolder.h"

namespace {

// The manifest's file exists beside the installed version with the right bytes
// and mode; a link or a named pipe in the installed folder must never bring it in.
TEST(DeltaAssemblyPosixTest, LinksAndSpecialFilesInTheInstalledVersionAreRefused) {
    const struct {
        const char* what;
        const char* path;
        // A plain function pointer suffices, as the lambdas capture nothing and get both folders
        // as arguments.
        void (*make)(const std::string& installed, const std::string& outside);
    } cases[] = {
        {"file link", "bin/secret",
         [](const std::string& installed, const std::string& outside) {
             std::filesystem::create_directories(installed + "/bin");
             std::filesystem::create_symlink(outside + "/secret", installed + "/bin/secret");
         }},
        {"folder link", "bin/secret",
         [](const std::string& installed, const std::string& outside) {
             // Here bin itself is the link, so it must not be created first. The path bin/secret
             // then ends in a regular file, and only a check of the folders on the way can notice
             // the link.
             std::filesystem::create_directory_symlink(outside, installed + "/bin");
         }},
        {"named pipe", "bin/secret",
         [](const std::string& installed, const std::string&) {
             std::filesystem::create_directories(installed + "/bin");
             // Opening a pipe for reading normally blocks until a writer appears, so assembly that
             // opened it without precaution would hang here instead of failing.
             ASSERT_EQ(0, ::mkfifo((installed + "/bin/secret").c_str(), 0644));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vci::testsupport::TemporaryFolder folder;
        const std::string outside = folder.makeFolder("outside");
        placeFile(outside, "secret", "secret", 0644);
        const std::string installed = folder.makeFolder("v1.0.0.0");
        c.make(installed, outside);
        // Size, hash and mode match the file in the outside folder, so for the two links the
        // manifest's own checks would pass, leaving the link as the reason to refuse.
        const std::string text = manifestText("2.0.0.0", "1.0.0.0", "p", {{c.path, "secret", 0644, true}});

        // The type of the exception is left open; what matters is that assembly stops and, as
        // checked next, that the file does not turn up in staging.
        EXPECT_ANY_THROW(vci::DeltaAssembly::assemble(vci::DeltaManifest::parse(text, "2.0.0.0", "1.0.0.0", "p"),
                                                      installed, folder.join("staging")));
        EXPECT_FALSE(std::filesystem::exists(folder.join("staging/bin/secret")));
    }
}

TEST(DeltaAssemblyPosixTest, ModesOfInstalledAndDeltaFilesAreChecked) {
    vci::testsupport::TemporaryFolder folder;
    const std::string installed = folder.makeFolder("v1.0.0.0");
    const std::string staging = folder.join("staging");
    // Assembles with the given modes on disk while the manifest keeps asking for 0755 and 0750.
    const auto assemble = [&](unsigned earlierMode, unsigned deltaMode) {
        // Staging goes first: a program left there by the previous call would block the new one,
        // and as a hard link it would share its content and mode with the installed file rewritten
        // next.
        std::filesystem::remove_all(staging);
        placeFile(installed, "program", "program", earlierMode);
        placeFile(staging, "tool", "tool", deltaMode);
        const std::string text =
            manifestText("2.0.0.0", "1.0.0.0", "p", {{"program", "program", 0755, true}, {"tool", "tool", 0750, false}});
        vci::DeltaAssembly::assemble(vci::DeltaManifest::parse(text, "2.0.0.0", "1.0.0.0", "p"), installed, staging);
    };
    // The accepted pair is the baseline. Each call below changes one mode: 0644 for the installed
    // program, then 0755 for the delta's tool.
    EXPECT_NO_THROW(assemble(0755, 0750));
    EXPECT_THROW(assemble(0644, 0750), vci::DeltaRefused);
    EXPECT_THROW(assemble(0755, 0755), vci::DeltaRefused);
}

// An unchanged file becomes the installed file under a second name where both
// folders share a file system, and a copy where they do not; the new tree is
// the same either way and the installed one keeps its files.
TEST(DeltaAssemblyPosixTest, UnchangedFilesAreLinkedWithinAFileSystemAndCopiedAcrossOne) {
    vci::testsupport::TemporaryFolder folder;
    const std::string installed = folder.makeFolder("v1.0.0.0");
    placeFile(installed, "bin/program", "program", 0755);
    const std::string text = manifestText("2.0.0.0", "1.0.0.0", "p",
                                          {{"bin/program", "program", 0755, true}, {"new", "new", 0644, false}});
    // Device and inode number together identify a file, as inode numbers repeat between file
    // systems. lstat does not follow links, so a symbolic link in staging would not pass for the
    // installed file.
    const auto inode = [](const std::string& path) {
        struct stat status {};
        EXPECT_EQ(0, ::lstat(path.c_str(), &status)) << path;
        return std::make_pair(status.st_dev, status.st_ino);
    };

    std::string otherFileSystem = "/dev/shm/delta-XXXXXX";
    // mkdtemp replaces the X characters in the string's own buffer, so the name is final before
    // the table below uses it. The devices are compared only after success, and /dev/shm may turn
    // out to be on the same file system as the temporary folder.
    const bool haveOther = ::mkdtemp(otherFileSystem.data()) != nullptr &&
                           inode(otherFileSystem).first != inode(folder.path()).first;
    const struct {
        const char* what;
        std::string staging;
        bool linked;
    } cases[] = {
        {"same file system", folder.join("staging"), true},
        {"another file system", otherFileSystem + "/staging", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.linked && !haveOther) continue;
        placeFile(c.staging, "new", "new", 0644);
        vci::DeltaAssembly::assemble(vci::DeltaManifest::parse(text, "2.0.0.0", "1.0.0.0", "p"), installed, c.staging);
        EXPECT_EQ("program", vci::testsupport::readFile(c.staging + "/bin/program"));
        EXPECT_EQ(std::filesystem::perms(0755),
                  std::filesystem::status(c.staging + "/bin/program").permissions() & std::filesystem::perms::all);
        // Equality is expected in both directions: the same inode within one file system, a
        // different one across two.
        EXPECT_EQ(c.linked, inode(c.staging + "/bin/program") == inode(installed + "/bin/program"));
        EXPECT_EQ("program", vci::testsupport::readFile(installed + "/bin/program"));
    }
    // This folder lies outside the TemporaryFolder and has to be removed by hand.
    std::filesystem::remove_all(otherFileSystem);
    // Comes last so that the case within one file system has been checked before the test reports
    // itself as skipped.
    if (!haveOther) GTEST_SKIP() << "no second file system at /dev/shm: the copy across one was not tried";
}

}  // namespace
