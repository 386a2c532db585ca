/*
 * Tests on Windows that delta assembly refuses symbolic links in the installed version, both as
 * the file itself and as a folder above it. Each case builds fresh folders, creates its link, and
 * assembles from a manifest that matches the file outside. Where the system does not permit
 * creating links, the test is skipped instead of failed.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "delta/DeltaAssembly.h"
#include "delta/DeltaFixture.h"
#include "delta/DeltaManifest.h"
#include "vci/base/TextConversion.h"
#include "vci/testsupport/TemporaryFolder.h"

#include <windows.h>

namespace {

bool makeLink(const std::string& link, const std::string& target, bool folder) {
    // Windows distinguishes links to folders from links to files, so the caller has to say which
    // it needs. The second flag lets a process without elevation create links where developer mode
    // is on.
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    return ::CreateSymbolicLinkW(vci::widen(link).c_str(), vci::widen(target).c_str(), flags) != 0;
}

// The manifest's file exists beside the installed version with the right bytes;
// a link in the installed folder, to the file or to a folder on its way, must
// never bring it in.
TEST(DeltaAssemblyWindowsTest, LinksInTheInstalledVersionAreRefused) {
    const struct {
        const char* what;
        // Returns whether the link was made, so the loop can tell a system without the permission
        // from a failed test.
        bool (*make)(const std::string& installed, const std::string& outside);
    } cases[] = {
        {"file link",
         [](const std::string& installed, const std::string& outside) {
             std::filesystem::create_directories(std::filesystem::u8path(installed + "/bin"));
             return makeLink(installed + "\\bin\\secret", outside + "\\secret", false);
         }},
        {"folder link",
         [](const std::string& installed, const std::string& outside) {
             // The link takes the place of bin, so that folder is not created beforehand;
             // bin\secret then leads to the file outside.
             return makeLink(installed + "\\bin", outside, true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vci::testsupport::TemporaryFolder folder;
        const std::string outside = folder.makeFolder("outside");
        placeFile(outside, "secret", "secret", 0644);
        const std::string installed = folder.makeFolder("v1.0.0.0");
        // GTEST_SKIP returns from the whole test, so a failure in the first case leaves the second
        // untried as well.
        if (!c.make(installed, outside)) {
            GTEST_SKIP() << "this system makes no symbolic link here (error " << ::GetLastError()
                         << "): the refusal of links was not tried";
        }
        // Describes the outside file exactly, so its content gives no reason for a refusal.
        const std::string text = manifestText("2.0.0.0", "1.0.0.0", "p", {{"bin/secret", "secret", 0644, true}});

        EXPECT_ANY_THROW(vci::DeltaAssembly::assemble(vci::DeltaManifest::parse(text, "2.0.0.0", "1.0.0.0", "p"),
                                                      installed, folder.join("staging")));
        // The exception alone is not enough: the linked file must not have reached staging before
        // it was thrown.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(folder.join("staging/bin/secret"))));
    }
}

}  // namespace
