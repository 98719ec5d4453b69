// Typing through the real hotaru64.exe and hotahook64.dll with the shipped NICOLA layout: key
// events sent with SendInput at chosen moments to a text field of this process, the converted
// text read back from the field. Wine's IME reports closed, so this is the IME-off path with
// alphabet_kana=1: the kana arrive as characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hook/hook_test_entry_win32.h"
#include "resources/resource_ids.h"
#include "tests/harness/e2e_harness_win32.h"
#include "tests/harness/program_threads_win32.h"
#include "tests/harness/typed_keys_win32.h"

namespace hotaru::e2e {
namespace {

constexpr std::string_view settings = "[parameter]\r\n"
                                      "layout=layouts\\nicola.hot\r\n"
                                      "alphabet_kana=1\r\n";

constexpr Key hankaku_zenkaku{VK_OEM_AUTO, 0x29};

// Pumps until the field holds `expected`, then a little longer so that nothing more arrives.
std::wstring text_after(const TextField& field, const std::wstring& expected) {
    text_arrives(field, expected, 3000);
    pump_messages_for(300);
    return field.text();
}

// --- Typing a passage as a fast typist does. ---

// The kana of the NICOLA layout's three letter rows (ten keys each, Q to P, A to ;, Z to /),
// unshifted, with the left thumb key and with the right one; 無 types nothing.
enum class Thumb : std::uint8_t { none, left, right };
struct LayoutRows {
    Thumb thumb;
    std::wstring_view rows[3];
};
constexpr LayoutRows nicola_rows[] = {
    {Thumb::none, {L"。かたこさらちくつ，", L"うしてけせはときいん", L"．ひすふへめそねほ・"}},
    {Thumb::left, {L"ぁえりゃれぱぢぐづぴ", L"をあなゅもばどぎぽ無", L"ぅーろやぃぷぞぺぼ゛"}},
    {Thumb::right, {L"゜がだござよにるまぇ", L"ヴじでげぜみおのょっ", L"無びずぶべぬゆむわぉ"}},
};
constexpr WORD row_first_scan_codes[3] = {0x10, 0x1E, 0x2C};

struct Stroke {
    Key key;
    Thumb thumb;
};

Stroke stroke_for(wchar_t kana) {
    for (const LayoutRows& layout : nicola_rows) {
        for (int row = 0; row < 3; ++row) {
            if (const auto column = layout.rows[row].find(kana);
                column != std::wstring_view::npos) {
                const auto scan = static_cast<WORD>(row_first_scan_codes[row] + column);
                return {{static_cast<WORD>(MapVirtualKeyW(scan, MAPVK_VSC_TO_VK)), scan},
                        layout.thumb};
            }
        }
    }
    ADD_FAILURE() << "no key types " << static_cast<int>(kana);
    return {};
}

// Fixed pseudo-random timings, the same on every run.
struct Timings {
    std::uint32_t state = 12345;
    DWORD between(DWORD low, DWORD high) {
        state = state * 1103515245u + 12345u;
        return low + (state >> 16) % (high - low + 1);
    }
};

struct TimedEvent {
    DWORD time;
    Key key;
    bool down;
};

Key thumb_key(Thumb thumb) {
    return thumb == Thumb::left ? non_convert : space;
}

// When a thumb key goes down against its character key, in ms (negative: before).
struct ThumbTiming {
    int earliest = -20;
    int latest = 15;
};

// A character key every 110-150 ms, each one released 10-30 ms after the next one went down
// (a roll; a key typed twice in a row is released first). A thumb key goes down within `thumb`
// of its character key (from 20 ms before to 15 ms after unless told otherwise), is held on
// through the following characters of the same thumb and released 5-35 ms after the next
// character key went down.
std::vector<Step> rolled_typing(std::wstring_view passage, ThumbTiming thumb = {}) {
    std::vector<Stroke> strokes;
    for (wchar_t kana : passage) {
        strokes.push_back(stroke_for(kana));
    }
    Timings timings;
    std::vector<TimedEvent> events;
    DWORD press = 100;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        const Stroke& stroke = strokes[i];
        const bool last = i + 1 == strokes.size();
        const DWORD next_press = press + timings.between(110, 150);
        events.push_back({press, stroke.key, true});
        const bool same_key_next = !last && strokes[i + 1].key.scan_code == stroke.key.scan_code;
        events.push_back({last            ? press + 80
                          : same_key_next ? next_press - 20
                                          : next_press + timings.between(10, 30),
                          stroke.key, false});
        if (stroke.thumb != Thumb::none) {
            if (i == 0 || strokes[i - 1].thumb != stroke.thumb) {
                const DWORD spread =
                    timings.between(0, static_cast<DWORD>(thumb.latest - thumb.earliest));
                events.push_back(
                    {static_cast<DWORD>(static_cast<int>(press + spread) + thumb.earliest),
                     thumb_key(stroke.thumb), true});
            }
            if (last || strokes[i + 1].thumb != stroke.thumb) {
                events.push_back({last ? press + 100 : next_press + timings.between(5, 35),
                                  thumb_key(stroke.thumb), false});
            }
        }
        press = next_press;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.time < b.time; });
    std::vector<Step> steps;
    DWORD previous = 0;
    for (const TimedEvent& event : events) {
        steps.push_back({event.time - previous, event.key, event.down});
        previous = event.time;
    }
    return steps;
}

// Where two texts first differ, for a readable failure.
std::string first_difference(const std::wstring& got, const std::wstring& expected) {
    const auto at = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    return "from character " + std::to_string(at.first - got.begin()) + ": got \"" +
           utf8(std::wstring(at.first, got.end()).substr(0, 12)) + "\", expected \"" +
           utf8(std::wstring(at.second, expected.end()).substr(0, 12)) + "\"";
}

class Typing : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<ScratchFolder>(HookLibrary::real_with_test_entry);
        program = start_with_nicola(*folder, settings);
        ASSERT_NE(program, nullptr);
        ASSERT_TRUE(conversion_becomes(1));
        pump_messages_for(1000); // the new tray icon settles
        // One field for every test: under Wine without a window manager, a top-level window
        // that goes away can hand the front to the desktop a while later, behind the next
        // window's back.
        field = std::make_unique<TextField>();
    }
    static void TearDownTestSuite() {
        field.reset();
        exit_program(program);
        folder.reset();
    }
    void SetUp() override {
        field->clear();
        ASSERT_TRUE(field_in_front());
    }

    static bool field_in_front() { return e2e::field_in_front(*field); }
    void TearDown() override {
        const HWND front = GetForegroundWindow();
        wchar_t class_name[64]{};
        GetClassNameW(front, class_name, 64);
        EXPECT_EQ(front, field->frame)
            << "the field lost the front to a window of class " << utf8(class_name) << " (desktop "
            << (front == GetDesktopWindow() ? "yes" : "no") << ")";
    }

    static std::unique_ptr<ScratchFolder> folder;
    static std::unique_ptr<Program> program;
    static std::unique_ptr<TextField> field;
};

std::unique_ptr<TextField> Typing::field;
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

TEST_F(Typing, ARolledPassageWithThumbsReleasedIntoTheNextKeyArrivesExactly) {
    const std::wstring passage =
        L"きょうはとてもよいてんきなのでこうえんまであるいていきましたさくらのはながさいていて"
        L"たくさんのひとがしゃしんをとっていましたわたしはべんちにすわってほんをよみながら"
        L"ゆっくりとじかんをすごしましたかえりにはみせによってぱんとぎゅうにゅうをかいました";
    ASSERT_GE(passage.size(), 100u);
    play(rolled_typing(passage));
    const std::wstring typed = text_after(*field, passage);
    EXPECT_TRUE(typed == passage) << first_difference(typed, passage);
}

// Zero-delay mode: a kana shows while its key is still down, and a passage typed with the thumb
// keys early, rolled and late ends with the same text as without the mode.
TEST_F(Typing, ZeroDelayModeShowsKanaAtThePressAndEndsWithTheSameText) {
    auto use_zero_delay = [&](int zero_delay) {
        ASSERT_TRUE(reload_with_zero_delay(*program, *folder, settings, zero_delay));
        field->clear();
    };
    const std::wstring passage =
        L"けさはやくおきてさんぽにでかけましたみちのわきにはしろいはながさいていて"
        L"とりのこえがきこえましたいえにかえってあさごはんをたべました";
    const struct {
        const char* name;
        ThumbTiming thumb;
    } styles[] = {{"thumbs early", {-40, -10}}, {"rolled", {-20, 15}}, {"thumbs late", {5, 30}}};
    for (const auto& style : styles) {
        SCOPED_TRACE(style.name);
        std::wstring typed[2];
        for (int zero_delay = 0; zero_delay < 2; ++zero_delay) {
            use_zero_delay(zero_delay);
            play(rolled_typing(passage, style.thumb));
            typed[zero_delay] = text_after(*field, passage);
        }
        EXPECT_TRUE(typed[1] == typed[0]) << first_difference(typed[1], typed[0]);
    }
    use_zero_delay(1);
    send_key(key_a, true);
    const bool at_the_press = text_arrives(*field, L"う", 100);
    send_key(key_a, false);
    EXPECT_TRUE(at_the_press) << "got \"" << utf8(field->text()) << "\"";
    EXPECT_EQ(text_after(*field, L"う"), L"う");
    use_zero_delay(0);
}

// The IME toggle key reaches the IME (Wine's types nothing) and the key typed right after it
// converts, once the state of the IME has been asked again.
TEST_F(Typing, TheKeyRightAfterTheImeToggleKeyConverts) {
    play({{0, hankaku_zenkaku, true},
          {40, hankaku_zenkaku, false},
          {10, key_a, true},
          {60, key_a, false}});
    EXPECT_EQ(text_after(*field, L"う"), L"う");
}

// Nothing the program's window does may hold up a keystroke: the hook has a thread of its own.
TEST_F(Typing, AKeyTypedWhileTheWindowThreadIsBusyArrivesWithoutDelay) {
    bool arrived = false;
    {
        const SuspendedWindowThread busy(*program);
        play({{0, key_a, true}, {60, key_a, false}});
        arrived = text_arrives(*field, L"う", 500);
        pump_messages_for(2000 - 560);
    }
    EXPECT_TRUE(arrived) << "got \"" << utf8(field->text()) << "\"";
    EXPECT_EQ(text_after(*field, L"う"), L"う");
}

TEST_F(Typing, AHookDroppedBehindTheLibrarysBackIsInstalledAgainWithinASecond) {
    run_library_entry(*program, *folder, L"hotahook64.dll", drop_hook_entry_name);
    // Without the hook the first key passes as it is; the library notices the input it missed.
    const DWORD start = GetTickCount();
    play({{0, key_a, true}, {60, key_a, false}});
    ASSERT_EQ(text_after(*field, L"a"), L"a") << "the hook was not dropped";
    field->clear();
    bool converted = false;
    while (!converted && GetTickCount() - start < 1000) {
        play({{0, key_a, true}, {30, key_a, false}});
        converted = text_arrives(*field, L"う", 100);
        field->clear();
    }
    EXPECT_TRUE(converted);
}

// A password field beside the field in the same window: its keys pass unconverted, the field's
// convert, and a key pending when the focus moves between them is resolved, leaving nothing down.
TEST_F(Typing, APasswordFieldGetsTheKeysUnconverted) {
    const HWND password =
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_PASSWORD | ES_AUTOHSCROLL, 10,
                        50, 360, 30, field->frame, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(password, nullptr);
    auto password_text = [&] { return window_text(password); };
    SetFocus(password);
    pump_messages_for(300);
    play({{0, key_a, true}, {60, key_a, false}, {60, key_s, true}, {60, key_s, false}});
    pump_messages_for(300);
    EXPECT_EQ(password_text(), L"as");
    play({{0, non_convert, true}, {20, key_a, true}, {60, key_a, false}, {30, non_convert, false}});
    pump_messages_for(300);
    EXPECT_EQ(password_text(), L"as"
                               L"a")
        << "a thumb key changes nothing either";

    SetFocus(field->edit);
    pump_messages_for(300);
    play({{0, key_a, true}, {60, key_a, false}});
    EXPECT_EQ(text_after(*field, L"う"), L"う") << "the field beside it converts";

    // The focus moves to the password field while a character waits for its decision.
    field->clear();
    send_key(key_a, true);
    pump_messages_for(20);
    SetFocus(password);
    pump_messages_for(300);
    send_key(key_a, false);
    play({{60, key_s, true}, {60, key_s, false}});
    pump_messages_for(300);
    EXPECT_TRUE(password_text().ends_with(L"s")) << "the next key passes unconverted";
    EXPECT_EQ(GetAsyncKeyState('A') & 0x8000, 0) << "nothing left down";
    EXPECT_EQ(GetAsyncKeyState('S') & 0x8000, 0);
    DestroyWindow(password);
    SetFocus(field->edit);
    pump_messages_for(300);
    field->clear();
    play({{0, key_s, true}, {60, key_s, false}});
    EXPECT_EQ(text_after(*field, L"し"), L"し") << "converting again";
}

// A program the user excluded gets every key unconverted; once it is no longer listed, its
// keys convert again. The list is read at a reload, whole; a name matches only whole, and a
// full path or a name without ".exe" means the program's file name.
TEST_F(Typing, AnExcludedProgramGetsTheKeysUnconverted) {
    // Far beyond 4,095 characters of other names before this test's program.
    std::string long_list;
    while (long_list.size() < 9000) {
        long_list += "another_program_of_the_users.exe;";
    }
    const struct {
        std::string excluded;
        const wchar_t* typed;
    } cases[] = {
        {"mstsc.exe; TYPING_E2E_TESTS.EXE", L"a"},  {"mstsc.exe", L"う"},
        {"C:\\Programs\\typing_e2e_tests", L"a"},   {"typing_e2e_tests.exeX;typing_e2e", L"う"},
        {long_list + "typing_e2e_tests.exe", L"a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.excluded.substr(0, 60));
        write_settings(*folder, std::string(settings) + "excluded_programs=" + c.excluded + "\r\n");
        post_command(*program, IDM_RELOAD);
        ASSERT_TRUE(settle(*program));
        pump_messages_for(300);
        field->clear();
        play({{0, key_a, true}, {60, key_a, false}});
        EXPECT_EQ(text_after(*field, c.typed), c.typed);
    }
    write_settings(*folder, settings);
    post_command(*program, IDM_RELOAD);
    ASSERT_TRUE(settle(*program));
}

// Pausing and resuming change the tray icon, after which Wine without a window manager may
// hand the front to the desktop a while later: these tests come last and bring the field to
// the front again after a resume.
TEST_F(Typing, PausingFromTheTrayStopsConversion) {
    post_command(*program, IDM_PAUSE);
    ASSERT_TRUE(conversion_becomes(0));
    play({{0, key_a, true}, {60, key_a, false}});
    EXPECT_EQ(text_after(*field, L"a"), L"a");

    post_command(*program, IDM_PAUSE);
    ASSERT_TRUE(conversion_becomes(1));
    ASSERT_TRUE(field_in_front());
    field->clear();
    play({{0, key_a, true}, {60, key_a, false}});
    EXPECT_EQ(text_after(*field, L"う"), L"う") << "resumed";
}

// A key that went down while conversion was paused keeps passing after the resume: its
// auto-repeat and its key-up too, so the application that saw it go down sees it go up.
TEST_F(Typing, AKeyHeldAcrossTheResumeKeepsPassing) {
    post_command(*program, IDM_PAUSE);
    ASSERT_TRUE(conversion_becomes(0));
    send_key(key_a, true);
    post_command(*program, IDM_PAUSE);
    ASSERT_TRUE(conversion_becomes(1));
    ASSERT_TRUE(field_in_front());
    play({{0, key_a, true}, {30, key_a, false}});
    EXPECT_EQ(text_after(*field, L"aa"), L"aa");
    field->clear();
    play({{0, key_a, true}, {60, key_a, false}});
    EXPECT_EQ(text_after(*field, L"う"), L"う") << "the next press converts";
}

} // namespace
} // namespace hotaru::e2e
