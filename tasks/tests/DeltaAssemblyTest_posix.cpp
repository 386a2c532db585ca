#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "DeltaAssembly.h"
#include "DeltaFixture.h"
#include "DeltaManifest.h"
#include "vci/testsupport/TemporaryFolder.h"

namespace {

// The manifest's file exists beside the installed version with the right bytes
// and mode; a link or a named pipe in the installed folder must never bring it in.
TEST(DeltaAssemblyPosixTest, LinksAndSpecialFilesInTheInstalledVersionAreRefused) {
    // The lambdas capture nothing, so they convert to plain function pointers; the folders are
    // passed as arguments because they are created anew for each case.
    const struct {
        const char* what;
        const char* path;
        void (*make)(const std::string& installed, const std::string& outside);
    } cases[] = {
        {"file link", "bin/secret",
         [](const std::string& installed, const std::string& outside) {
             std::filesystem::create_directories(installed + "/bin");
             std::filesystem::create_symlink(outside + "/secret", installed + "/bin/secret");
         }},
        {"folder link", "bin/secret",
         [](const std::string& installed, const std::string& outside) {
             std::filesystem::create_directory_symlink(outside, installed + "/bin");
         }},
        {"named pipe", "bin/secret",
         [](const std::string& installed, const std::string&) {
             std::filesystem::create_directories(installed + "/bin");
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
        const std::string text = manifestText("2.0.0.0", "1.0.0.0", "p", {{c.path, "secret", 0644, true}});

        EXPECT_ANY_THROW(vci::DeltaAssembly::assemble(vci::DeltaManifest::parse(text, "2.0.0.0", "1.0.0.0", "p"),
                                                      installed, folder.join("staging")));
        // Checked apart from the exception, because a file could have been brought into staging
        // before the refusal.
        EXPECT_FALSE(std::filesystem::exists(folder.join("staging/bin/secret")));
    }
}

TEST(DeltaAssemblyPosixTest, ModesOfInstalledAndDeltaFilesAreChecked) {
    vci::testsupport::TemporaryFolder folder;
    const std::string installed = folder.makeFolder("v1.0.0.0");
    const std::string staging = folder.join("staging");
    // Staging is emptied first: a successful call leaves the program there, and a file already
    // standing where an installed one belongs is refused. The manifest wants 0755 for the
    // installed program and 0750 for the delta's tool.
    const auto assemble = [&](unsigned earlierMode, unsigned deltaMode) {
        std::filesystem::remove_all(staging);
        placeFile(installed, "program", "program", earlierMode);
        placeFile(staging, "tool", "tool", deltaMode);
        const std::string text =
            manifestText("2.0.0.0", "1.0.0.0", "p", {{"program", "program", 0755, true}, {"tool", "tool", 0750, false}});
        vci::DeltaAssembly::assemble(vci::DeltaManifest::parse(text, "2.0.0.0", "1.0.0.0", "p"), installed, staging);
    };
    // The matching pair comes first, then one wrong mode at a time, so each refusal belongs to one
    // file: 0644 lacks the execute bits, and 0755 gives others access that 0750 does not.
    EXPECT_NO_THROW(assemble(0755, 0750));
    EXPECT_THROW(assemble(0644, 0750), vci::DeltaRefused);
    EXPECT_THROW(assemble(0755, 0755), vci::DeltaRefused);
}

}  // namespace
