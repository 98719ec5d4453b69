// hotaru-layout.exe with its output on a real console, at the code pages of Japanese and of
// Western systems: what the console shows is read back from its screen buffer. Output to a file
// is UTF-8 whatever the console's code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr SHORT buffer_width = 160;
constexpr SHORT buffer_height = 60;

// Runs the tool with `arguments`, its output and errors on `output`; its exit code, or -1 when
// it could not be started.
long run_tool(const std::wstring& arguments, HANDLE output) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    std::wstring command_line = L"\"" HOTARU_LAYOUT_TOOL L"\" " + arguments;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(exit_code);
}

// The lines a screen buffer shows, without the blanks that fill them, up to the last one with
// text.
std::vector<std::wstring> screen_lines(HANDLE buffer) {
    std::vector<std::wstring> lines;
    for (SHORT row = 0; row < buffer_height; ++row) {
        std::wstring line(buffer_width, L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(buffer, line.data(), buffer_width, COORD{0, row}, &read);
        line.resize(read);
        line.erase(line.find_last_not_of(L' ') + 1);
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

struct Case {
    std::wstring arguments;
    long exit_code;
    std::vector<std::wstring> lines;
};

const std::wstring nicola = L"\"" HOTARU_LAYOUTS_DIR L"\\nicola.hot\"";

const Case cases[] = {
    {L"check " + nicola,
     0,
     {L"文字コード: UTF-16LE（BOM 付き）", L"無視されるもの・切り捨てられるものはありません"}},
    {L"check " + nicola + L" --lang en",
     0,
     {L"Encoding: UTF-16LE with byte-order mark", L"Nothing is ignored or cut"}},
    {L"convert", 2, {L"知らないコマンドです: convert"}},
};

class LayoutToolConsole : public testing::Test {
  protected:
    void SetUp() override {
        // A console of the test's own for the tool to share, when it was started without one.
        if (GetConsoleOutputCP() == 0) {
            FreeConsole();
            ASSERT_TRUE(AllocConsole());
        }
    }
};

TEST_F(LayoutToolConsole, ShowsItsTextOnTheConsoleWhateverTheCodePage) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    for (const UINT code_page : {932u, 437u}) {
        ASSERT_TRUE(SetConsoleOutputCP(code_page));
        for (const Case& run : cases) {
            SCOPED_TRACE("code page " + std::to_string(code_page));
            SCOPED_TRACE(testing::PrintToString(run.arguments));
            HANDLE buffer = CreateConsoleScreenBuffer(
                GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                CONSOLE_TEXTMODE_BUFFER, nullptr);
            ASSERT_NE(buffer, INVALID_HANDLE_VALUE);
            SetConsoleScreenBufferSize(buffer, COORD{buffer_width, buffer_height});
            EXPECT_EQ(run_tool(run.arguments, buffer), run.exit_code);
            const std::vector<std::wstring> shown = screen_lines(buffer);
            CloseHandle(buffer);
            ASSERT_GE(shown.size(), run.lines.size());
            EXPECT_EQ(std::vector<std::wstring>(shown.begin(), shown.begin() + run.lines.size()),
                      run.lines);
            EXPECT_EQ(GetConsoleOutputCP(), code_page);
        }
    }
}

TEST_F(LayoutToolConsole, WritesUtf8ToAFileWhateverTheCodePage) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / L"hotaru_layout_out.txt";
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    for (const UINT code_page : {932u, 437u}) {
        ASSERT_TRUE(SetConsoleOutputCP(code_page));
        HANDLE output = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                    CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(output, INVALID_HANDLE_VALUE);
        EXPECT_EQ(run_tool(L"check " + nicola, output), 0);
        CloseHandle(output);
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes, "文字コード: UTF-16LE（BOM 付き）\r\n"
                         "無視されるもの・切り捨てられるものはありません\r\n")
            << "code page " << code_page;
    }
    std::filesystem::remove(file);
}

} // namespace
