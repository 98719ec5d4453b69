// The settings file's text: the twelve keys written into a file a user has written in, and the
// values of the keys only the file holds.
#include "settings/program_list.h"
#include "settings/settings_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hotaru {
namespace {

using namespace std::string_literals;

// The entries that written() passes for every file in the first table, so that each row differs
// only in the text it starts from. Their order matters: keys the file lacks are added in it, so an
// empty file gets layout before key_repeat, while keys already present keep the file's own order.
const std::vector<SettingsEntry> two_keys{{u"layout", u"new.hot"}, {u"key_repeat", u"0"}};

std::u16string written(std::u16string_view text) {
    return write_settings_entries(text, u"parameter", two_keys);
}

// Whole texts are compared, so a lost blank line, a changed line end or a touched foreign key
// fails a row. Line ends follow the file, and an empty file gets CR LF. A last line without an end
// gets one only when something has to follow it: layout=old.hot is closed before key_repeat=0 is
// added, but a file whose values already match comes back unclosed.
TEST(SettingsText, OnlyTheKeysValuesChange) {
    const struct {
        const char* rule;
        std::u16string file;
        std::u16string expected;
    } cases[] = {
        {"no file: the section and the keys", u"",
         u"[parameter]\r\nlayout=new.hot\r\nkey_repeat=0\r\n"},
        {"values replaced where they stand, everything else kept",
         u"; my settings\r\n[parameter]\r\nkey_repeat=1\r\nmine=7\r\nlayout=old.hot\r\n\r\n"
         u"[other]\r\nlayout=x\r\n",
         u"; my settings\r\n[parameter]\r\nkey_repeat=0\r\nmine=7\r\nlayout=new.hot\r\n\r\n"
         u"[other]\r\nlayout=x\r\n"},
        {"keys and section names in any case, blanks before '=' kept",
         u"[Parameter]\r\nLAYOUT =old.hot\r\nKey_Repeat=1\r\n",
         u"[Parameter]\r\nLAYOUT =new.hot\r\nKey_Repeat=0\r\n"},
        {"a missing key goes after the section's last line, before its blank lines",
         u"[parameter]\r\nlayout=old.hot\r\nmine=7\r\n\r\n[other]\r\na=b\r\n",
         u"[parameter]\r\nlayout=new.hot\r\nmine=7\r\nkey_repeat=0\r\n\r\n[other]\r\na=b\r\n"},
        {"only the first line of a key, in the first section of the name",
         u"[parameter]\r\nlayout=a\r\nlayout=b\r\nkey_repeat=1\r\n[parameter]\r\nlayout=c\r\n",
         u"[parameter]\r\nlayout=new.hot\r\nlayout=b\r\nkey_repeat=0\r\n[parameter]\r\nlayout="
         u"c\r\n"},
        {"a file without the section gets it at its end", u"[other]\r\na=b",
         u"[other]\r\na=b\r\n[parameter]\r\nlayout=new.hot\r\nkey_repeat=0\r\n"},
        {"lines end as the file's do", u"[parameter]\nmine=1\n",
         u"[parameter]\nmine=1\nlayout=new.hot\nkey_repeat=0\n"},
        {"the section's last line without its end", u"[parameter]\r\nlayout=old.hot",
         u"[parameter]\r\nlayout=new.hot\r\nkey_repeat=0\r\n"},
        {"a comment that looks like a key stays", u"[parameter]\r\n;layout=old.hot\r\n",
         u"[parameter]\r\n;layout=old.hot\r\nlayout=new.hot\r\nkey_repeat=0\r\n"},
        {"nothing changes when the values are the same, not even a missing last line end",
         u"[parameter]\r\nlayout=new.hot\r\nkey_repeat=0",
         u"[parameter]\r\nlayout=new.hot\r\nkey_repeat=0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(written(c.file), c.expected) << c.rule;
    }
}

// The lookup has to agree with the writer on which line counts: the first one of the key in the
// first section of the name, in any case.
TEST(SettingsText, AValueAsTheProfileFunctionsFindIt) {
    // Four decoys surround the right line: a layout before any section, one in [other], one behind
    // a semicolon and a second one in the same section. The right line has blanks before the
    // equals sign and on both sides of the value, which must not reach the result.
    const std::u16string file =
        u"layout=before\r\n[other]\r\nlayout=other\r\n[Parameter]\r\n"
        u"; layout=comment\r\nLAYOUT =  配列\\ほたる.hot \r\nlayout=second\r\n"
        u"[parameter]\r\nmine=later\r\n";
    EXPECT_EQ(settings_value(file, u"parameter", u"layout"), u"配列\\ほたる.hot");
    // The key stands only in the second [parameter], so the search must end with the first section
    // and not go on to its namesake.
    EXPECT_EQ(settings_value(file, u"parameter", u"mine"), std::nullopt)
        << "only the first section of the name";
    EXPECT_EQ(settings_value(file, u"other", u"layout"), u"other");
    // A key with nothing after its equals sign has an empty value, which callers can tell from the
    // nullopt of an absent key.
    EXPECT_EQ(settings_value(u"[parameter]\nkey=", u"parameter", u"key"), u"");
    EXPECT_EQ(settings_value(u"", u"parameter", u"layout"), std::nullopt);
}

TEST(SettingsText, PauseKeyCombinations) {
    // Constants, because ctrl | alt is promoted to int: inside braces a constant that fits is not
    // a narrowing conversion, even into a smaller field.
    constexpr auto ctrl = static_cast<std::uint8_t>(HotKeyModifier::ctrl);
    constexpr auto alt = static_cast<std::uint8_t>(HotKeyModifier::alt);
    constexpr auto shift = static_cast<std::uint8_t>(HotKeyModifier::shift);
    constexpr auto win = static_cast<std::uint8_t>(HotKeyModifier::win);
    const struct {
        // Function keys count up from F1 at 0x70, so F12 is 0x70 + 11 = 0x7B and F24, the last one
        // accepted, is 0x70 + 23 = 0x87. Modifiers come first, each at most once, and exactly one
        // key ends the text.
        std::u16string text;
        std::optional<HotKey> expected;
    } cases[] = {
        {u"Ctrl+Alt+P", HotKey{ctrl | alt, 'P'}},
        {u"ctrl + shift + 0", HotKey{ctrl | shift, '0'}},
        {u"Win+F12", HotKey{win, 0x7B}},
        {u"Alt+F24", HotKey{alt, 0x87}},
        {u"Ctrl+Space", HotKey{ctrl, 0x20}},
        {u"Pause", HotKey{0, 0x13}},
        {u"ScrollLock", HotKey{0, 0x91}},
        {u"Ctrl+PageDown", HotKey{ctrl, 0x22}},
        {u"Shift+Insert", HotKey{shift, 0x2D}},
        {u"CTRL+ALT+DELETE", HotKey{ctrl | alt, 0x2E}},
        {u"Ctrl+Home", HotKey{ctrl, 0x24}},
        {u"Ctrl+End", HotKey{ctrl, 0x23}},
        {u"Ctrl+PageUp", HotKey{ctrl, 0x21}},
        {u"", std::nullopt},
        {u"Ctrl+", std::nullopt},
        {u"Ctrl", std::nullopt},
        {u"Ctrl+Ctrl+P", std::nullopt},
        {u"Ctrl+Alt+PP", std::nullopt},
        {u"Ctrl+F0", std::nullopt},
        {u"Ctrl+F25", std::nullopt},
        {u"Ctrl+F01", std::nullopt},
        {u"Hyper+P", std::nullopt},
        {u"P+Ctrl", std::nullopt},
        {u"Ctrl+Alt+ｐ", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each UTF-16 unit is cut to a char for the message, so the full-width ｐ, U+FF50, is
        // printed as P, 0x50.
        EXPECT_EQ(parse_hotkey(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
    }
}

// Entries are split at semicolons and lose their outer blanks but not the one inside Game
// Launcher.exe. The whole name must match, ignoring case but not width. Empty entries match
// nothing, not even an empty name.
TEST(SettingsText, ProgramList) {
    const struct {
        std::u16string list;
        std::u16string name;
        bool listed;
    } cases[] = {
        {u"mstsc.exe;vmconnect.exe", u"mstsc.exe", true},
        {u"mstsc.exe;vmconnect.exe", u"vmconnect.exe", true},
        {u"mstsc.exe;VMConnect.EXE", u"VMCONNECT.exe", true},
        {u" ;mstsc.exe ;; Game Launcher.exe;", u"Game Launcher.exe", true},
        {u" ;mstsc.exe ;; Game Launcher.exe;", u"mstsc.exe", true},
        {u"mstsc.exe", u"mstsc", false},
        {u"mstsc.exe", u"notepad.exe", false},
        {u"", u"notepad.exe", false},
        {u";;", u"", false},
        {u"ｍｓｔｓｃ.exe", u"mstsc.exe", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_listed_program(c.list, c.name), c.listed)
            << std::string(c.list.begin(), c.list.end()) << " / "
            << std::string(c.name.begin(), c.name.end());
    }
}

} // namespace
} // namespace hotaru
