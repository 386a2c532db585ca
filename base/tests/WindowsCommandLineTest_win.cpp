/*
 * Checks that built lines split back into the arguments they came from, by two independent
 * splitters: CommandLineToArgvW in this process and the C runtime of a started echo program. The
 * echo program reports through a file whose path it gets in an environment variable, and the
 * fixture reads that file after the process has ended. Results are compared as UTF-8.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <string>
#include <vector>

#include "WindowsCommandLineCases.h"
#include "vci/base/TextConversion.h"
#include "vci/base/WindowsCommandLine.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"

using windowscommandlinetest::cases;

namespace {

std::vector<std::string> narrowed(const std::vector<std::wstring>& arguments) {
    std::vector<std::string> result;
    for (const auto& argument : arguments) result.push_back(vci::narrow(argument));
    return result;
}

std::vector<std::string> splitByTheShell(const std::wstring& line) {
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::string> result;
    // A failed split leaves the result empty, which then differs from the row's arguments and
    // fails the test.
    for (int i = 0; split != nullptr && i < count; ++i) result.push_back(vci::narrow(split[i]));
    ::LocalFree(split);
    return result;
}

std::filesystem::path testProgramFolder() {
    std::wstring name(32768, L'\0');
    // The call returns the length without the terminator, so the resize cuts the buffer down to
    // the path itself.
    name.resize(::GetModuleFileNameW(nullptr, &name[0], static_cast<DWORD>(name.size())));
    return std::filesystem::path(name).parent_path();
}

// A copy of the echo program in a folder whose name needs quoting and is no
// ASCII, which is where the program name's own splitting rules show.
class WindowsCommandLineRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path folder = std::filesystem::u8path(temporary.path()) / L"echo Jos\u00e9 \u65e5\u672c";
        std::filesystem::create_directory(folder);
        program = folder / L"argumentsecho.exe";
        // The echo program has to stand beside the test program, or the copy throws and the test
        // fails.
        std::filesystem::copy_file(testProgramFolder() / L"argumentsecho.exe", program);
    }

    // The arguments the started program's runtime gave its wmain.
    std::vector<std::string> echoed(std::wstring line) {
        // Removes the previous row's file, so that old arguments cannot pass for this run's.
        std::filesystem::remove(std::filesystem::u8path(output));
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        // CreateProcessW may write into the command line, hence the writable copy taken by value.
        // The program is named separately, so the line matters only for how it is split. The null
        // environment lets the child inherit the variable set by the fixture.
        if (!::CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                              &startup, &process)) {
            ADD_FAILURE() << "could not start the echo program (error " << ::GetLastError() << ")";
            return {};
        }
        ::WaitForSingleObject(process.hProcess, INFINITE);
        // Starts as a failure, so an exit code that could not be read does not count as success.
        DWORD exitCode = 1;
        ::GetExitCodeProcess(process.hProcess, &exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        EXPECT_EQ(exitCode, 0u);
        std::vector<std::string> arguments;
        const std::string text = vci::testsupport::readFile(std::filesystem::u8path(output));
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\0', start);
            // Each argument ends at its NUL, so the bytes a, NUL, NUL give "a" and an empty
            // argument. Without a final NUL the count is huge and substr() takes the rest.
            arguments.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return arguments;
    }

    // The order of these members matters: output is made from temporary, and outputVariable from
    // output.
    vci::testsupport::TemporaryFolder temporary;
    std::filesystem::path program;
    const std::string output = temporary.join("arguments");
    vci::testsupport::ScopedEnvironmentVariable outputVariable{"VCI_ARGUMENTS_FILE", output};
};

}  // namespace

TEST(WindowsCommandLineSplitTest, CommandLineToArgvWGivesBackEveryArgument) {
    for (const auto& row : cases()) {
        EXPECT_EQ(splitByTheShell(vci::windowsCommandLine(row.arguments)), narrowed(row.arguments)) << row.what;
    }
}

TEST_F(WindowsCommandLineRoundTripTest, TheStartedProgramReceivesExactlyTheArguments) {
    for (const auto& row : cases()) {
        std::vector<std::wstring> arguments = row.arguments;
        // The table's program name gives way to the real path, so its blanks and non-ASCII letters
        // must survive in argv[0].
        arguments.front() = program.wstring();
        EXPECT_EQ(echoed(vci::windowsCommandLine(arguments)), narrowed(arguments)) << row.what;
    }
}
