#include <windows.h>

#include "PurgeHelperTest.h"

using namespace purgehelpertest;

namespace {

// A file this test holds open without shared deletion: the form of a file in use
// here, which neither DeleteFileW nor a tree removal can take away.
class PurgeHelperFaultTest : public PurgeHelperTest {
protected:
    void TearDown() override { release(); }

    bool holdOpen(const std::string& path) {
        writeFile(path);
        const std::wstring wide = std::filesystem::u8path(path).wstring();
        held = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        return held != INVALID_HANDLE_VALUE;
    }

    void release() {
        if (held != INVALID_HANDLE_VALUE) {
            ::CloseHandle(held);
            held = INVALID_HANDLE_VALUE;
        }
    }

    HANDLE held = INVALID_HANDLE_VALUE;
};

}  // namespace

TEST_F(PurgeHelperFaultTest, KeepsVciAndTheDirectoryWhenAFileIsInUse) {
    const std::string busyFile = join(installDir, "pinned.dat");
    ASSERT_TRUE(holdOpen(busyFile));

    EXPECT_EQ(runPurge({installDir}), 0);

    expectOnlyTheBusyEntryAndVciLeft(busyFile);
}

TEST_F(PurgeHelperFaultTest, RetriesAFolderWithAFileInUseUntilItIsFree) {
    const std::string busyFile = join(join(installDir, "busy"), "inside.txt");
    ASSERT_TRUE(holdOpen(busyFile));
    Poco::ProcessHandle purge = startPurge({installDir});
    // The fifth and last attempt comes ten seconds in; freeing the file after
    // seven only succeeds if the helper keeps retrying that long.
    sleepMilliseconds(7000);
    EXPECT_TRUE(exists(join(installDir, vci::INSTALLER_FOLDER)));
    release();

    EXPECT_EQ(purge.wait(), 0);
    expectOnlyInstallDirGone();
}

TEST_F(PurgeHelperFaultTest, LeavesAFolderWhoseFileStaysInUseWithVciAndTheDirectory) {
    const std::string busyFile = join(join(installDir, "busy"), "inside.txt");
    ASSERT_TRUE(holdOpen(busyFile));

    EXPECT_EQ(runPurge({installDir}), 0);

    expectOnlyTheBusyEntryAndVciLeft(busyFile);
}

// A link is removed as itself, never entered: what it points at stays.
TEST_F(PurgeHelperTest, RemovesSymbolicLinksWithoutTouchingTheirTargets) {
    const std::string outsideFolder = join(outside, "folder");
    const struct {
        std::string link;
        std::string target;
        DWORD flags;
    } links[] = {
        {join(installDir, "link-to-folder"), outsideFolder, SYMBOLIC_LINK_FLAG_DIRECTORY},
        {join(installDir, "link-to-file"), join(outsideFolder, "target.txt"), 0},
        {join(join(installDir, "data"), "nested-link"), outsideFolder, SYMBOLIC_LINK_FLAG_DIRECTORY},
        {join(join(installDir, vci::INSTALLER_FOLDER), "link-in-vci"), outsideFolder, SYMBOLIC_LINK_FLAG_DIRECTORY},
    };
    for (const auto& link : links) {
        if (!::CreateSymbolicLinkW(std::filesystem::u8path(link.link).c_str(),
                                   std::filesystem::u8path(link.target).c_str(),
                                   link.flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
            GTEST_SKIP() << "symbolic links cannot be made here (error " << ::GetLastError() << ")";
        }
    }

    EXPECT_EQ(runPurge({installDir}), 0);

    expectOnlyInstallDirGone();
    EXPECT_TRUE(exists(join(outsideFolder, "target.txt")));
}

// The file system takes a name with an unpaired surrogate, which has no UTF-8
// form: the helper must neither stop at it nor leave it behind.
TEST_F(PurgeHelperTest, RemovesAnEntryWhoseNameIsNoText) {
    const std::wstring odd = std::filesystem::u8path(installDir).wstring() + L"\\odd\xD800name";
    const HANDLE file =
        ::CreateFileW(odd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        GTEST_SKIP() << "such a name cannot be made here (error " << ::GetLastError() << ")";
    }
    ::CloseHandle(file);

    EXPECT_EQ(runPurge({installDir}), 0);

    expectOnlyInstallDirGone();
}

// Read-only is an attribute here, which a plain delete refuses: a file or a
// folder marked so must not keep the version, or its "vci" folder, in place.
TEST_F(PurgeHelperTest, RemovesReadOnlyFilesAndFoldersWithTheVersion) {
    const std::string deep = join(join(installDir, "data"), "deep");
    for (const std::string& path :
         {join(installDir, "readme.txt"), join(deep, "state.json"), deep, join(installDir, "empty"),
          join(join(join(join(installDir, vci::INSTALLER_FOLDER), vci::BIN_FOLDER), vci::platform::PLATFORM_TAG),
               "vciuninstall"),
          join(installDir, vci::INSTALLER_FOLDER)}) {
        const std::wstring wide = std::filesystem::u8path(path).wstring();
        ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), ::GetFileAttributesW(wide.c_str()) | FILE_ATTRIBUTE_READONLY))
            << path;
    }

    EXPECT_EQ(runPurge({installDir}), 0);

    expectOnlyInstallDirGone();
}

// The helper runs unseen after the uninstaller: a console program would open a
// console window of its own.
TEST(WindowsProgramTest, HelperAndUninstallerAreGuiProgramsWithoutAConsole) {
    for (const char* program : {VCIPURGE_PROGRAM, VCIUNINSTALL_PROGRAM}) {
        std::ifstream file(std::filesystem::u8path(program), std::ios::binary);
        IMAGE_DOS_HEADER dos{};
        ASSERT_TRUE(file.read(reinterpret_cast<char*>(&dos), sizeof dos)) << program;
        ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE) << program;
        IMAGE_NT_HEADERS64 nt{};
        ASSERT_TRUE(file.seekg(dos.e_lfanew).read(reinterpret_cast<char*>(&nt), sizeof nt)) << program;
        ASSERT_EQ(nt.Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE)) << program;
        ASSERT_EQ(nt.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC) << program;
        EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI) << program;
    }
}
