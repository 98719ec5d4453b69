// The path operations, with the examples rebuilt around this test executable's real directory.
#include "paths/program_paths.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace hotaru {
namespace {

std::wstring replace_all(std::wstring text, wchar_t from, wchar_t to) {
    for (wchar_t& c : text) {
        c = c == from ? to : c;
    }
    return text;
}

// The executable's directory as the platform gives it, independent of the code under test.
std::wstring module_directory() {
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    wchar_t long_form[MAX_PATH];
    // The module path keeps the form the process was started with, which may hold short 8.3 names;
    // the long form is what the tests expect.
    GetLongPathNameW(module, long_form, MAX_PATH);
    std::wstring path(long_form);
    // The + 1 keeps the final backslash, so the tests can append a file name directly: C:\t\x.exe
    // gives C:\t\.
    return path.substr(0, path.rfind(L'\\') + 1);
}

TEST(ProgramPathsTest, ExecutableAndItsDirectory) {
    const std::wstring directory = module_directory();
    // The expected name is fixed, so the test target must keep building program_paths_tests.exe.
    EXPECT_EQ(executable_path(), directory + L"program_paths_tests.exe");
    EXPECT_EQ(executable_file_name(), L"program_paths_tests.exe");
    EXPECT_EQ(program_relative_path(L""), directory);
    EXPECT_EQ(program_relative_path(L"").back(), L'\\');
}

// The name is put behind the directory as it stands: the dot-dot stays in the result, and an empty
// name gives the directory alone.
TEST(ProgramPathsTest, ProgramRelativePathJoinsWithoutResolving) {
    const std::wstring d = module_directory();
    struct Case {
        const wchar_t* name;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"hotaru.ini", d + L"hotaru.ini"},
        {L"layouts\\std.hot", d + L"layouts\\std.hot"},
        {L"..\\std.hot", d + L"..\\std.hot"},
        {L"", d},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(program_relative_path(c.name), c.expected) << c.name;
    }
}

TEST(ProgramPathsTest, DirectoryAndFileNameOfTheFullForm) {
    const std::wstring d = module_directory();
    // The search starts at size - 2 to step over the final backslash. For C:\a\b\, of 7 units, it
    // starts at b, finds the backslash at 4 and keeps C:\a\. The executable must therefore lie in
    // a folder below the drive's root.
    const std::wstring parent = d.substr(0, d.rfind(L'\\', d.size() - 2) + 1);
    // The 300 letters alone exceed MAX_PATH, which is 260, however short the directory is.
    const std::wstring too_long = d + std::wstring(300, L'x') + L"\\std.hot";
    struct Case {
        const char* rule;
        std::wstring path;
        std::wstring directory;
        std::wstring file_name;
    };
    const Case cases[] = {
        {"plain", d + L"std.hot", d, L"std.hot"},
        {"dot-dot resolved", d + L"layouts\\..\\std.hot", d, L"std.hot"},
        {"forward slashes and dot", replace_all(d, L'\\', L'/') + L"./std.hot", d, L"std.hot"},
        {"up one level", d + L"..\\std.hot", parent, L"std.hot"},
        {"relative to the current directory", L"layouts\\std.hot", d + L"layouts\\", L"std.hot"},
        {"ends with a separator: no last component", d, L"", L""},
        {"full form too long", too_long, L"", L""},
        {"empty path", L"", L"", L""},
    };
    // The relative case depends on the current directory, which belongs to the whole process, so
    // it is saved here and put back after the loop. The checks in the loop are EXPECT for that
    // reason: an ASSERT would return before the restore.
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(d.c_str()));
    for (const Case& c : cases) {
        EXPECT_EQ(directory_part(c.path), c.directory) << c.rule;
        EXPECT_EQ(file_name_part(c.path), c.file_name) << c.rule;
    }
    SetCurrentDirectoryW(previous);
}

// A path that starts with a backslash but names no drive counts as not relative, and an empty path
// counts as relative.
TEST(ProgramPathsTest, RelativePathTest) {
    struct Case {
        const wchar_t* path;
        bool relative;
    };
    const Case cases[] = {
        {L"E:\\x.hot", false},     {L"\\x.hot", false},  {L"x.hot", true},
        {L"layouts\\x.hot", true}, {L"..\\x.hot", true}, {L"", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_relative_path(c.path), c.relative) << c.path;
    }
}

// Run as a child: writes what the path operations give into the file the parent names.
TEST(ProgramPathsChild, Report) {
    // The variable is set only by run_child, so in an ordinary run of all tests this one is
    // skipped.
    const wchar_t* report = _wgetenv(L"HOTARU_PATHS_REPORT");
    if (report == nullptr) {
        GTEST_SKIP() << "runs only as the child of StartedThroughOtherPaths";
    }
    // Three lines, each with its line end, in the order that StartedThroughOtherPaths spells out;
    // a change here needs the same change there.
    const std::wstring text = executable_path() + L"\n" + program_relative_path(L"hotaru.ini") +
                              L"\n" + executable_file_name() + L"\n";
    HANDLE file = CreateFileW(report, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // The text is written as raw wchar_t units without a byte-order mark, and run_child reads it
    // back the same way.
    WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written,
              nullptr);
    CloseHandle(file);
}

// Starts a copy of this executable as `started_as` and returns its report.
std::wstring run_child(const std::wstring& started_as, const std::wstring& report) {
    // The child inherits this environment, so the variable must be set before the start. It gets
    // its own copy, so clearing the variable right after the start does not disturb it.
    SetEnvironmentVariableW(L"HOTARU_PATHS_REPORT", report.c_str());
    // The quotes keep a path with blanks together as one argument. The string is not const because
    // CreateProcessW may write into the command line.
    std::wstring command = L"\"" + started_as + L"\" --gtest_filter=ProgramPathsChild.Report";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(started_as.c_str(), command.data(), nullptr, nullptr, FALSE,
                                        0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(L"HOTARU_PATHS_REPORT", nullptr);
    if (!started) {
        return L"(not started)";
    }
    // The report is complete only when the child has ended; the wait lasts a minute at most.
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    HANDLE file = CreateFileW(report.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // This text and the one for a failed start match no expected report, so the caller's
    // comparison fails and shows which step went wrong.
    if (file == INVALID_HANDLE_VALUE) {
        return L"(no report)";
    }
    wchar_t buffer[2048] = {};
    DWORD read = 0;
    // One unit of the zeroed buffer is held back, so at most 2047 units are read and the text
    // always ends in a NUL.
    ReadFile(file, buffer, sizeof buffer - sizeof(wchar_t), &read, nullptr);
    CloseHandle(file);
    // Both runs use the same report path; deleting the file keeps a later run from reading an old
    // report.
    DeleteFileW(report.c_str());
    return buffer;
}

TEST(ProgramPathsTest, StartedThroughOtherPaths) {
    const std::wstring d = module_directory();
    const std::wstring self = d + L"program_paths_tests.exe";
    const std::wstring report = d + L"paths_report.txt";

    // A folder with a long name, reached through its short 8.3 form.
    const std::wstring long_folder = d + L"Long Folder Name\\";
    CreateDirectoryW(long_folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(self.c_str(), (long_folder + L"hotaru64.exe").c_str(), FALSE));
    wchar_t short_form[MAX_PATH] = {};
    GetShortPathNameW((long_folder + L"hotaru64.exe").c_str(), short_form, MAX_PATH);
    // On a volume without short names the short form equals the long one and there is nothing to
    // check. The name hotaru64.exe already fits 8.3, so of the parts added here only the folder's
    // name is shortened.
    if (std::wstring(short_form) != long_folder + L"hotaru64.exe") {
        EXPECT_EQ(run_child(short_form, report),
                  long_folder + L"hotaru64.exe\n" + long_folder + L"hotaru.ini\nhotaru64.exe\n")
            << "started as " << short_form;
    }
    // The copy must go before its folder, which can only be removed when empty.
    DeleteFileW((long_folder + L"hotaru64.exe").c_str());
    RemoveDirectoryW(long_folder.c_str());

    // The root of a drive: the directory is the drive's root with its separator.
    const std::wstring root = L"C:\\hotaru_paths_test.exe";
    // Writing to the drive's root may need rights the test run lacks; the check is then left out
    // instead of failing. The expected C:\hotaru.ini has a single backslash, as the root already
    // ends in one.
    if (CopyFileW(self.c_str(), root.c_str(), FALSE)) {
        EXPECT_EQ(run_child(root, report),
                  L"C:\\hotaru_paths_test.exe\nC:\\hotaru.ini\nhotaru_paths_test.exe\n");
        DeleteFileW(root.c_str());
    }
}

} // namespace
} // namespace hotaru
