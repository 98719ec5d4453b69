// Typing through the real hotaru64.exe and hotahook64.dll with the shipped NICOLA layout: key
// events sent with SendInput at chosen moments to a text field of this process, the converted
// text read back from the field. Wine's IME reports closed, so this is the IME-off path with
// alphabet_kana=1: the kana arrive as characters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/harness/e2e_harness_win32.h"

namespace hotaru::e2e {
namespace {

constexpr std::string_view settings = "[parameter]\r\n"
                                      "layout=layouts\\nicola.hot\r\n"
                                      "alphabet_kana=1\r\n";

// A top-level window of this process with an edit field that holds the keyboard focus.
struct TextField {
    HWND frame = nullptr;
    HWND edit = nullptr;

    TextField() {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        frame = CreateWindowExW(0, L"STATIC", L"typing test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                                40, 400, 120, nullptr, nullptr, instance, nullptr);
        edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 360,
                               30, frame, nullptr, instance, nullptr);
        SetForegroundWindow(frame);
        SetFocus(edit);
    }
    ~TextField() { DestroyWindow(frame); }

    std::wstring text() const { return window_text(edit); }
    void clear() const { SetWindowTextW(edit, L""); }
};

void pump_messages_for(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(1);
    } while (GetTickCount() - start < milliseconds);
}

struct Key {
    WORD virtual_key;
    WORD scan_code;
};
constexpr Key key_a{'A', 0x1E};
constexpr Key key_s{'S', 0x1F};
constexpr Key key_k{'K', 0x25};
constexpr Key space{VK_SPACE, 0x39};
constexpr Key non_convert{VK_NONCONVERT, 0x7B};

// One key event after `delay` ms, carrying both codes as a keyboard's events do.
struct Step {
    DWORD delay;
    Key key;
    bool down;
};

void play(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        pump_messages_for(step.delay);
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = step.key.virtual_key;
        input.ki.wScan = step.key.scan_code;
        input.ki.dwFlags = step.down ? 0 : KEYEVENTF_KEYUP;
        SendInput(1, &input, sizeof input);
    }
}

// Pumps until the field holds `expected`, then a little longer so that nothing more arrives.
std::wstring text_after(const TextField& field, const std::wstring& expected) {
    const DWORD start = GetTickCount();
    while (field.text() != expected && GetTickCount() - start < 3000) {
        pump_messages_for(10);
    }
    pump_messages_for(300);
    return field.text();
}

// The program writes hook_enabled right before it calls enableHook; the call itself follows
// within moments.
bool conversion_becomes(int state) {
    const bool reached = wait_until([state] {
        auto block = read_block();
        return block && block->hook_enabled == state;
    });
    pump_messages_for(300);
    return reached;
}

class Typing : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<ScratchFolder>(HookLibrary::real);
        write_settings(*folder, settings);
        copy_into(*folder, source_path("layouts/nicola.hot"), L"layouts/nicola.hot");
        program = std::make_unique<Program>(*folder);
        ASSERT_NE(wait_for_main_window(*program), nullptr);
        ASSERT_TRUE(conversion_becomes(1));
    }
    static void TearDownTestSuite() {
        if (program) {
            post_command(*program, IDM_EXIT);
            wait_for_exit(*program);
        }
        program.reset();
        folder.reset();
    }
    void SetUp() override {
        field = std::make_unique<TextField>();
        pump_messages_for(300); // the hook notices the new focus
    }
    void TearDown() override { field.reset(); }

    static std::unique_ptr<ScratchFolder> folder;
    static std::unique_ptr<Program> program;
    std::unique_ptr<TextField> field;
};

std::unique_ptr<ScratchFolder> Typing::folder;
std::unique_ptr<Program> Typing::program;

TEST_F(Typing, ACharacterKeyAloneGivesItsUnshiftedKana) {
    play({{0, key_a, true}, {60, key_a, false}});
    EXPECT_EQ(text_after(*field, L"う"), L"う");
}

TEST_F(Typing, TheLeftThumbKeyHeldFirstShiftsTheCharacter) {
    play({{0, non_convert, true}, {30, key_s, true}, {70, key_s, false}, {20, non_convert, false}});
    EXPECT_EQ(text_after(*field, L"あ"), L"あ");
}

TEST_F(Typing, TheRightThumbKeyStruckTogetherShiftsTheCharacter) {
    play({{0, key_k, true}, {10, space, true}, {100, key_k, false}, {10, space, false}});
    EXPECT_EQ(text_after(*field, L"の"), L"の");
}

TEST_F(Typing, ACharacterReleasedBeforeTheThumbKeyStaysUnshifted) {
    // The thumb key then comes alone and types its own key, a space.
    play({{0, key_a, true}, {50, key_a, false}, {60, space, true}, {50, space, false}});
    EXPECT_EQ(text_after(*field, L"う "), L"う ");
}

TEST_F(Typing, PausingFromTheTrayStopsConversion) {
    post_command(*program, IDM_PAUSE);
    ASSERT_TRUE(conversion_becomes(0));
    play({{0, key_a, true}, {60, key_a, false}});
    EXPECT_EQ(text_after(*field, L"a"), L"a");

    post_command(*program, IDM_PAUSE);
    ASSERT_TRUE(conversion_becomes(1));
    field->clear();
    play({{0, key_a, true}, {60, key_a, false}});
    EXPECT_EQ(text_after(*field, L"う"), L"う") << "resumed";
}

} // namespace
} // namespace hotaru::e2e
