// Typing in each IME context with the shipped NICOLA layout. Another process cannot reach a
// window's IME under Wine, so the hook library runs in this test's own process: the real
// hotaru64.exe supplies the block with its own hook paused, this process loads hotahook64.dll
// and switches it on, and the text field's default IME window answers the library's questions
// as an IME in romaji input, in kana input or closed would. What the field receives shows the
// context the library converted for: virtual keys for romaji and JIS kana input, characters
// with the IME closed.
#include <windows.h>

#include <imm.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/conversion_engine.h"
#include "resources/resource_ids.h"
#include "tests/engine/field_model.h"
#include "tests/harness/e2e_harness_win32.h"
#include "tests/harness/typed_keys_win32.h"

namespace hotaru::e2e {
namespace {

constexpr std::string_view settings = "[parameter]\r\n"
                                      "layout=layouts\\nicola.hot\r\n"
                                      "alphabet_kana=1\r\n";

constexpr UINT ime_control = 0x0283;               // WM_IME_CONTROL
constexpr WPARAM ime_get_conversion_mode = 0x0001; // IMC_GETCONVERSIONMODE
constexpr WPARAM ime_get_open_status = 0x0005;     // IMC_GETOPENSTATUS

enum class Context : std::uint8_t { romaji_input, kana_input, closed };

const char* context_name(Context context) {
    switch (context) {
    case Context::romaji_input:
        return "romaji input";
    case Context::kana_input:
        return "kana input";
    case Context::closed:
        return "IME closed";
    }
    return "";
}

// --- The IME the field's default IME window plays. ---

Context played_context = Context::closed;
WNDPROC ime_window_procedure = nullptr;

LRESULT CALLBACK playing_ime_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == ime_control && wparam == ime_get_open_status) {
        return played_context == Context::closed ? 0 : 1;
    }
    if (message == ime_control && wparam == ime_get_conversion_mode) {
        const DWORD native = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE;
        return played_context == Context::romaji_input ? native | IME_CMODE_ROMAN : native;
    }
    return CallWindowProcW(ime_window_procedure, window, message, wparam, lparam);
}

// --- What the field receives. ---

struct Received {
    std::string keys;  // each key-down but the modifiers', "+" before one typed with Shift held
    std::wstring text; // the characters
    std::array<int, 256> held{}; // key-downs less key-ups, by virtual key
    // What the IME played makes of the keys and characters: composition and Backspace.
    testing_fixture::FieldModel composed;
    bool packet_next = false; // the next character came as a character, not from a key
};
Received received;
WNDPROC edit_procedure = nullptr;

InputMode played_input_mode();

// The keys of the field's keyboard layout for the printable ASCII characters, as the hook
// library reads them.
TypingLayout field_typing_layout() {
    TypingLayout layout;
    for (char16_t c = TypingLayout::first; c <= TypingLayout::last; ++c) {
        const SHORT scan = VkKeyScanW(static_cast<wchar_t>(c));
        if (scan != -1 && ((scan >> 8) & ~1) == 0) {
            layout.keys[c - TypingLayout::first] = {static_cast<std::uint16_t>(scan & 0xFF), 0,
                                                    ((scan >> 8) & 1) != 0};
        }
    }
    return layout;
}

// Feeds the IME played: each key-down (Shift as it is held), and the characters sent as such.
void compose(UINT message, WPARAM wparam) {
    testing_fixture::FieldModel& composed = received.composed;
    composed.mode = played_input_mode();
    if (message == WM_CHAR) {
        // Without an IME a key's character goes in too; Backspace's own is its key's work.
        if (received.packet_next || (composed.mode == InputMode::ime_off && wparam >= L' ')) {
            composed.receive(
                {hotaru::Stroke::Kind::character, false, 0, 0, static_cast<char16_t>(wparam)});
        }
        received.packet_next = false;
        return;
    }
    if (wparam == VK_PACKET) {
        received.packet_next = true;
        return;
    }
    if (wparam == VK_SHIFT || wparam == VK_CONTROL || wparam == VK_MENU) {
        return;
    }
    composed.shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (composed.mode != InputMode::ime_off || wparam == VK_BACK) {
        composed.receive(
            {hotaru::Stroke::Kind::key_down, false, static_cast<std::uint16_t>(wparam), 0, 0});
    }
}

std::string key_name(WPARAM virtual_key) {
    if ((virtual_key >= '0' && virtual_key <= '9') || (virtual_key >= 'A' && virtual_key <= 'Z')) {
        return std::string(1, static_cast<char>(virtual_key));
    }
    constexpr char digits[] = "0123456789ABCDEF";
    return std::string{'<', digits[(virtual_key >> 4) & 0xF], digits[virtual_key & 0xF], '>'};
}

bool is_modifier(WPARAM virtual_key) {
    switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_PACKET: // a character's carrier: its WM_CHAR tells it
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK recording_edit_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        received.held[wparam & 0xFF] += 1;
        if (!is_modifier(wparam)) {
            received.keys += (GetKeyState(VK_SHIFT) & 0x8000) != 0 ? "+" : "";
            received.keys += key_name(wparam);
        }
        compose(message, wparam);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        received.held[wparam & 0xFF] -= 1;
        break;
    case WM_CHAR:
        received.text += static_cast<wchar_t>(wparam);
        compose(message, wparam);
        break;
    default:
        break;
    }
    return CallWindowProcW(edit_procedure, window, message, wparam, lparam);
}

std::string keys_left_down() {
    std::string down;
    for (int key = 0; key < 256; ++key) {
        if (received.held[key] != 0) {
            down += key_name(static_cast<WPARAM>(key)) + " ";
        }
    }
    for (int key = VK_BACK; key < 0xFF; ++key) {
        if ((GetAsyncKeyState(key) & 0x8000) != 0) {
            down += "(still down: " + key_name(static_cast<WPARAM>(key)) + ") ";
        }
    }
    return down;
}

// --- The keys, and the cases. ---

constexpr Key key_q{'Q', 0x10};
constexpr Key key_w{'W', 0x11};
constexpr Key key_y{'Y', 0x15};
constexpr Key key_j{'J', 0x24};
constexpr Key key_x{'X', 0x2D};
constexpr Key key_at{VK_OEM_3, 0x1A}; // @ on a JIS keyboard: 、
constexpr Key left_shift{VK_LSHIFT, 0x2A};

// A character key struck alone, or with a thumb key pressed first and held over it.
std::vector<Step> tap(Key key) {
    return {{0, key, true}, {60, key, false}};
}
std::vector<Step> with_thumb(Key thumb, Key key) {
    return {{0, thumb, true}, {30, key, true}, {70, key, false}, {20, thumb, false}};
}

// What the field receives in one context: its key-downs, or its text where empty keys say so.
struct Expected {
    const char* keys;
    const wchar_t* text;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    Expected romaji_input;
    Expected kana_input;
    Expected closed;
};

// Kana input types on the JIS kana arrangement: う is the 4 key, あ 3, の K, か T, は F, し D,
// と S, ゛ @ (0xC0) and ゜ [ (0xDB); the small kana, 、 and 。 need Shift there.
const Case cases[] = {
    {"a kana alone", tap(key_a), {"U", L"u"}, {"4", L"4"}, {"", L"う"}},
    {"the left thumb", with_thumb(non_convert, key_s), {"A", L"a"}, {"3", L"3"}, {"", L"あ"}},
    {"the right thumb", with_thumb(space, key_k), {"NO", L"no"}, {"K", L"k"}, {"", L"の"}},
    {"a voiced kana", with_thumb(space, key_w), {"GA", L"ga"}, {"T<C0>", nullptr}, {"", L"が"}},
    {"a semi-voiced kana",
     with_thumb(non_convert, key_y),
     {"PA", L"pa"},
     {"F<DB>", nullptr},
     {"", L"ぱ"}},
    {"a small kana", with_thumb(non_convert, key_q), {"LA", L"la"}, {"+3", nullptr}, {"", L"ぁ"}},
    {"a small tsu",
     with_thumb(space, {VK_OEM_PLUS, 0x27}),
     {"LTU", L"ltu"},
     {"+Z", nullptr},
     {"", L"っ"}},
    {"the long vowel mark",
     with_thumb(non_convert, key_x),
     {"<BD>", nullptr},
     {"<DC>", nullptr},
     {"", L"ー"}},
    {"the comma", tap(key_at), {"<BC>", nullptr}, {"+<BC>", nullptr}, {"", L"、"}},
    {"the full stop", tap(key_q), {"<BE>", nullptr}, {"+<BE>", nullptr}, {"", L"。"}},
    {"Shift",
     {{0, left_shift, true}, {30, key_a, true}, {60, key_a, false}, {20, left_shift, false}},
     {"+A", L"A"},
     {"", L"A"}, // a kana-input IME would make the A key a kana
     {"+A", L"A"}},
    {"a rolled word",
     {{0, key_a, true},
      {80, key_s, true},
      {20, key_a, false},
      {80, key_j, true},
      {20, key_s, false},
      {60, key_j, false}},
     {"USITO", L"usito"},
     {"4DS", L"4ds"},
     {"", L"うしと"}},
    {"a held key", {{0, key_a, true}, {400, key_a, false}}, {"U", L"u"}, {"4", L"4"}, {"", L"う"}},
};

InputMode played_input_mode() {
    switch (played_context) {
    case Context::romaji_input:
        return InputMode::romaji_input;
    case Context::kana_input:
        return InputMode::kana_input;
    case Context::closed:
        return InputMode::ime_off;
    }
    return InputMode::ime_off;
}

const Expected& expected_in(const Case& c, Context context) {
    switch (context) {
    case Context::romaji_input:
        return c.romaji_input;
    case Context::kana_input:
        return c.kana_input;
    case Context::closed:
        return c.closed;
    }
    return c.closed;
}

// --- The hook library in this process. ---

struct HostedHookLibrary {
    HMODULE library = nullptr;
    void (*enable)(bool) = nullptr;

    explicit HostedHookLibrary(const ScratchFolder& folder) {
        library = LoadLibraryW((folder.path / L"hotahook64.dll").c_str());
        if (library != nullptr) {
            enable = reinterpret_cast<void (*)(bool)>(
                reinterpret_cast<void (*)()>(GetProcAddress(library, "enableHook")));
        }
        if (enable != nullptr) {
            enable(true);
        }
    }
    ~HostedHookLibrary() {
        if (enable != nullptr) {
            enable(false);
        }
        if (library != nullptr) {
            FreeLibrary(library);
        }
    }
    HostedHookLibrary(const HostedHookLibrary&) = delete;
    HostedHookLibrary& operator=(const HostedHookLibrary&) = delete;
};

class ImeContexts : public testing::TestWithParam<Context> {
  protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<ScratchFolder>(HookLibrary::real);
        program = start_with_nicola(*folder, settings);
        ASSERT_NE(program, nullptr);
        ASSERT_TRUE(conversion_becomes(1));
        post_command(*program, IDM_PAUSE); // the program's own hook off; the block stays
        ASSERT_TRUE(conversion_becomes(0));
        pump_messages_for(1000); // the tray icon settles
        field = std::make_unique<TextField>();
        const HWND ime_window = ImmGetDefaultIMEWnd(field->edit);
        ASSERT_NE(ime_window, nullptr) << "the field has no default IME window";
        ime_window_procedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            ime_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(playing_ime_procedure)));
        edit_procedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            field->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recording_edit_procedure)));
        hook = std::make_unique<HostedHookLibrary>(*folder);
        ASSERT_NE(hook->enable, nullptr) << "the hook library did not load";
    }
    static void TearDownTestSuite() {
        hook.reset();
        field.reset();
        exit_program(program);
        folder.reset();
    }
    void SetUp() override {
        switch_ime(GetParam());
        ASSERT_TRUE(field_in_front());
    }

    // The IME switched as the user would switch it with the mouse on the IME's bar: the IME
    // announces its change with a win event.
    static void switch_ime(Context context) {
        played_context = context;
        NotifyWinEvent(EVENT_OBJECT_IME_CHANGE, field->edit, OBJID_CLIENT, CHILDID_SELF);
        pump_messages_for(100); // the library asks the IME window, which this thread answers
    }

    static bool field_in_front() { return e2e::field_in_front(*field); }

    // Plays the steps into a cleared field, then pumps until nothing more arrives.
    static Received type(const std::vector<Step>& steps) {
        field->clear();
        received = {};
        received.composed.layout = field_typing_layout();
        play(steps);
        pump_messages_for(500);
        return received;
    }

    static std::unique_ptr<ScratchFolder> folder;
    static std::unique_ptr<Program> program;
    static std::unique_ptr<TextField> field;
    static std::unique_ptr<HostedHookLibrary> hook;
};

std::unique_ptr<ScratchFolder> ImeContexts::folder;
std::unique_ptr<Program> ImeContexts::program;
std::unique_ptr<TextField> ImeContexts::field;
std::unique_ptr<HostedHookLibrary> ImeContexts::hook;

TEST_P(ImeContexts, EachCaseArrivesAsTheContextWantsItAndLeavesNoKeyDown) {
    for (const Case& c : cases) {
        const Expected& expected = expected_in(c, GetParam());
        const Received got = type(c.steps);
        EXPECT_EQ(got.keys, expected.keys) << c.name;
        if (expected.text != nullptr) {
            EXPECT_EQ(utf8(got.text), utf8(expected.text)) << c.name;
        }
        EXPECT_EQ(keys_left_down(), "") << c.name;
    }
}

// The next context in the cycle romaji input, kana input, closed.
Context next_context(Context context) {
    switch (context) {
    case Context::romaji_input:
        return Context::kana_input;
    case Context::kana_input:
        return Context::closed;
    case Context::closed:
        return Context::romaji_input;
    }
    return Context::closed;
}

std::wstring text_of_u(Context context) {
    switch (context) {
    case Context::romaji_input:
        return L"u";
    case Context::kana_input:
        return L"4";
    case Context::closed:
        return L"う";
    }
    return L"";
}

TEST_P(ImeContexts, AnImeSwitchedBetweenTwoWordsConvertsTheSecondForTheNewState) {
    const Context next = next_context(GetParam());
    field->clear();
    received = {};
    play(tap(key_a));
    pump_messages_for(300);
    switch_ime(next);
    play(tap(key_a));
    pump_messages_for(500);
    EXPECT_EQ(utf8(received.text), utf8(text_of_u(GetParam()) + text_of_u(next)))
        << "from " << context_name(GetParam()) << " to " << context_name(next);
    EXPECT_EQ(keys_left_down(), "");
}

// An IME switched without a word (as some do when switched with the mouse) is asked again when
// typing resumes after a pause.
TEST_P(ImeContexts, AnImeSwitchedSilentlyIsFollowedWhenTypingResumes) {
    const Context next = next_context(GetParam());
    field->clear();
    received = {};
    play(tap(key_a));
    pump_messages_for(300);
    played_context = next;
    pump_messages_for(700);
    play(tap(key_a));
    pump_messages_for(500);
    EXPECT_EQ(utf8(received.text), utf8(text_of_u(GetParam()) + text_of_u(next)))
        << "from " << context_name(GetParam()) << " to " << context_name(next);
}

// Zero-delay mode through each IME: typing with thumb keys early, late and rolled, a kana that
// went out at its press and is replaced takes as many Backspaces as the IME composed for it, so
// what the IME holds in the end is the same as without the mode, and nothing is left down.
TEST_P(ImeContexts, ZeroDelayModeComposesTheSameText) {
    auto use_zero_delay = [&](int zero_delay) {
        ASSERT_TRUE(reload_with_zero_delay(*program, *folder, settings, zero_delay));
    };
    const std::vector<Step> typing = {
        // が: the thumb key after W; の: the thumb key held before K; ぁ: the left thumb with Q
        // early, released too soon to shift the A that follows (う); ぱ with Y and a late thumb;
        // the right thumb let go into J (と, not お).
        {0, key_w, true},        {20, space, true},  {80, key_w, false},
        {20, space, false},      {30, space, true},  {30, key_k, true},
        {80, key_k, false},      {10, space, false}, {40, non_convert, true},
        {20, key_q, true},       {90, key_a, true},  {5, non_convert, false},
        {15, key_q, false},      {80, key_a, false}, {30, key_y, true},
        {25, non_convert, true}, {90, key_y, false}, {10, non_convert, false},
        {40, space, true},       {20, key_k, true},  {90, key_j, true},
        {10, space, false},      {20, key_k, false}, {90, key_j, false},
    };
    std::wstring composed[2];
    std::string keys[2];
    for (int zero_delay = 0; zero_delay < 2; ++zero_delay) {
        use_zero_delay(zero_delay);
        ASSERT_TRUE(field_in_front());
        const Received got = type(typing);
        const std::u16string shown = got.composed.shown();
        composed[zero_delay] = std::wstring(shown.begin(), shown.end());
        keys[zero_delay] = got.keys;
        EXPECT_EQ(keys_left_down(), "") << "zero_delay " << zero_delay;
    }
    use_zero_delay(0);
    EXPECT_EQ(utf8(composed[1]), utf8(composed[0]));
    EXPECT_NE(keys[1].find("<08>"), std::string::npos) << "some kana were replaced: " << keys[1];
    EXPECT_EQ(utf8(composed[0]), "がのぁうぱのと") << "the typing as each thumb key meant it";
}

std::string context_test_name(const testing::TestParamInfo<Context>& context) {
    switch (context.param) {
    case Context::romaji_input:
        return "RomajiInput";
    case Context::kana_input:
        return "KanaInput";
    case Context::closed:
        return "ImeClosed";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(, ImeContexts,
                         testing::Values(Context::romaji_input, Context::kana_input,
                                         Context::closed),
                         context_test_name);

} // namespace
} // namespace hotaru::e2e
