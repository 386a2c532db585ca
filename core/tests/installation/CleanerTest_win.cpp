#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include <Poco/File.h>

#include "installation/CleanerTest.h"
#include "vci/base/TextConversion.h"
#include "vci/testsupport/Files.h"

using vci::Cleaner;
using vci::testsupport::readFile;

namespace {

std::wstring longForm(const std::string& path) { return L"\\\\?\\" + vci::widen(path); }

}  // namespace

// Only the long form of a path ("\\?\C:\...") reaches names with a trailing dot
// or blank (the ordinary form drops it and names another file, or the folder
// above) and paths longer than the ordinary form takes.
TEST_F(CleanerTest, RemovesWhatOnlyTheLongFormOfItsPathReaches) {
    folder.makeFolder("S/v1");
    folder.writeFile("S/v2/keep.txt", "k");
    const std::wstring version = longForm(at("S/v1"));
    std::wstring deep = version + L"\\deep";
    for (int i = 0; i < 12; ++i) deep += L"\\" + std::wstring(30, static_cast<wchar_t>(L'a' + i));
    const std::wstring folders[] = {version + L"\\a", version + L"\\a\\.. ", version + L"\\a\\.. \\.. ",
                                    version + L"\\y ", version + L"\\deep"};
    for (const std::wstring& made : folders) ASSERT_TRUE(::CreateDirectoryW(made.c_str(), nullptr));
    for (std::wstring::size_type end = deep.find(L'\\', version.size() + 6); end != std::wstring::npos;
         end = deep.find(L'\\', end + 1)) {
        ::CreateDirectoryW(deep.substr(0, end).c_str(), nullptr);
    }
    ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr));
    ASSERT_GT(deep.size(), 4u + MAX_PATH);
    for (const std::wstring& file : {version + L"\\a\\.. \\.. \\evil.txt", version + L"\\x.", version + L"\\y \\z.",
                                     deep + L"\\deep.txt"}) {
        const HANDLE made =
            ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(made, INVALID_HANDLE_VALUE);
        ::CloseHandle(made);
    }

    Cleaner(at("S/v1"), properties).clean();

    EXPECT_FALSE(Poco::File(at("S/v1")).exists());
    EXPECT_EQ(readFile(at("S/v2/keep.txt")), "k");
}

// Read-only is an attribute here that a plain delete refuses, on files and on
// folders alike, the version folder itself included.
TEST_F(CleanerTest, RemovesReadOnlyFilesAndFolders) {
    folder.writeFile("S/v1/top.txt", "t");
    folder.writeFile("S/v1/locked/inside.txt", "i");
    folder.writeFile("S/v1/locked/deeper/leaf.txt", "l");
    folder.writeFile("S/v2/keep.txt", "k");
    for (const char* relative : {"S/v1/top.txt", "S/v1/locked/inside.txt", "S/v1/locked/deeper/leaf.txt",
                                 "S/v1/locked/deeper", "S/v1/locked", "S/v1", "S/v2/keep.txt"}) {
        const std::wstring path = vci::widen(at(relative));
        ASSERT_TRUE(::SetFileAttributesW(path.c_str(), ::GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY))
            << relative;
    }

    Cleaner(at("S/v1"), properties).clean();

    EXPECT_FALSE(Poco::File(at("S/v1")).exists());
    EXPECT_EQ(readFile(at("S/v2/keep.txt")), "k");
    EXPECT_NE(::GetFileAttributesW(vci::widen(at("S/v2/keep.txt")).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}
