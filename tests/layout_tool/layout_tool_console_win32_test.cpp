// hotaru-layout.exe in a console: it writes UTF-8 while it runs and leaves the console's output
// code page as it found it, whatever it reports and however it ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the tool with `arguments` in this process's console, its output thrown away; its exit
// code, or -1 when it could not be started.
long run_tool(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = nothing;
    startup.hStdError = nothing;
    std::wstring command_line = L"\"" HOTARU_LAYOUT_TOOL L"\" " + arguments;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(nothing);
    if (!started) {
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(exit_code);
}

TEST(LayoutToolConsole, LeavesTheOutputCodePageAsItWas) {
    // A console of the test's own for the tool to share, when it was started without one.
    if (GetConsoleOutputCP() == 0) {
        FreeConsole();
        ASSERT_TRUE(AllocConsole());
    }
    struct Case {
        const wchar_t* arguments;
        long exit_code;
    };
    const Case cases[] = {
        {L"check \"" HOTARU_LAYOUTS_DIR L"\\nicola.hot\"", 0},
        {L"check \"" HOTARU_LAYOUTS_DIR L"\\no such file.hot\"", 2},
        {L"--help", 0},
        {L"convert", 2},
    };
    for (const UINT code_page : {932u, 437u}) {
        ASSERT_TRUE(SetConsoleOutputCP(code_page));
        for (const Case& run : cases) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(run.arguments)));
            EXPECT_EQ(run_tool(run.arguments), run.exit_code);
            EXPECT_EQ(GetConsoleOutputCP(), code_page);
        }
    }
}

} // namespace
