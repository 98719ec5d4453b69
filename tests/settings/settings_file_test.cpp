// The settings file as bytes: what a read finds in each encoding and line-end style, the bytes a
// save without a change and with one change leaves, and the settings only the file holds (the
// pause key, the excluded programs) read from their text.
#include "loader/utf8.h"
#include "settings/excluded_programs.h"
#include "settings/pause_hotkey.h"
#include "settings/program_list.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace hotaru {
namespace {

using namespace std::string_literals;

// Shift-JIS bytes of the few characters the fixtures use.
std::string shift_jis_of(std::u16string_view text) {
    // The table is written out by hand, so expected Shift-JIS bytes do not come from a converter
    // of the program. A new non-ASCII character in a fixture needs a row here first.
    static const std::map<char16_t, std::string> codes{
        {u'テ', "\x83\x65"}, {u'ス', "\x83\x58"}, {u'ト', "\x83\x67"},
        {u'配', "\x94\x7A"}, {u'列', "\x97\xF1"}, {u'ほ', "\x82\xD9"},
        {u'た', "\x82\xBD"}, {u'る', "\x82\xE9"}, {u'新', "\x90\x56"},
    };
    std::string bytes;
    for (const char16_t c : text) {
        // ASCII stays one byte and the rest take two from the table: u"新.hot" becomes 90 56 2E 68
        // 6F 74. For a character without a row, at() throws std::out_of_range, so the test fails
        // instead of comparing wrong bytes.
        bytes += c < 0x80 ? std::string(1, static_cast<char>(c)) : codes.at(c);
    }
    return bytes;
}

// Writes the code units only; a byte-order mark is put in front by the caller, so the same
// function serves the files with and without one.
std::string utf16_of(std::u16string_view text, bool little_endian) {
    std::string bytes;
    for (const char16_t c : text) {
        const auto low = static_cast<char>(c & 0xFF);
        const auto high = static_cast<char>(c >> 8);
        // The braces make a string of two characters; with parentheses the first argument would be
        // a repeat count. テ is U+30C6, so it gives C6 30 in little-endian order and 30 C6 in
        // big-endian order.
        bytes += little_endian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// One way to store the same text: what a read must report for it, and the function that makes the
// bytes, mark included. `encode` is a plain function pointer, so the lambdas in the table cannot
// capture anything.
struct Encoding {
    const char* name;
    SettingsEncoding encoding;
    ByteOrderMark mark;
    std::string (*encode)(std::u16string_view);
};

// The rows without a mark are the harder half: there the encoding has to be found from the bytes
// alone. The mark belongs to the encoded bytes, so an expected save made by the same row demands
// that the mark is still there.
const Encoding encodings[] = {
    {"UTF-8", SettingsEncoding::utf8, ByteOrderMark::absent,
     [](std::u16string_view t) { return encode_utf8(t, LoneSurrogate::kept); }},
    {"UTF-8 with a mark", SettingsEncoding::utf8, ByteOrderMark::present,
     [](std::u16string_view t) { return "\xEF\xBB\xBF" + encode_utf8(t, LoneSurrogate::kept); }},
    {"Shift-JIS", SettingsEncoding::shift_jis, ByteOrderMark::absent,
     [](std::u16string_view t) { return shift_jis_of(t); }},
    {"UTF-16LE with a mark", SettingsEncoding::utf16le, ByteOrderMark::present,
     [](std::u16string_view t) { return "\xFF\xFE" + utf16_of(t, true); }},
    {"UTF-16BE with a mark", SettingsEncoding::utf16be, ByteOrderMark::present,
     [](std::u16string_view t) { return "\xFE\xFF" + utf16_of(t, false); }},
    {"UTF-16LE without a mark", SettingsEncoding::utf16le, ByteOrderMark::absent,
     [](std::u16string_view t) { return utf16_of(t, true); }},
    {"UTF-16BE without a mark", SettingsEncoding::utf16be, ByteOrderMark::absent,
     [](std::u16string_view t) { return utf16_of(t, false); }},
};

// Fixtures are written with LF alone and get their line ends here, before encoding, so that in
// UTF-16 a CR becomes a whole two-byte unit. Text that already held CR LF would come out as CR CR
// LF.
std::u16string with_line_ends(std::u16string text, std::u16string_view line_end) {
    std::u16string result;
    for (const char16_t c : text) {
        result += c == u'\n' ? std::u16string(line_end) : std::u16string(1, c);
    }
    return result;
}

// A file a user has written in: comments with multibyte text right before the keys (the last
// UTF-8 byte of テスト is a Shift-JIS lead byte), an unknown key, a key the section repeats, a
// second [parameter] and another section.
std::u16string user_file(std::u16string_view range, std::u16string_view layout_line,
                         std::u16string_view added) {
    // `layout_line` and `added` bring their own line end, so an empty one leaves no blank line
    // behind. `added` stands after the last key and before the blank line that parts the sections,
    // which is where a save has to put a missing key. The blank after ほたる is there on purpose: a
    // read drops it, a save keeps it.
    return u"; テスト\n"
           u"[parameter]\n"
           u"; テスト\n"
           u"thumb_shift_range=" +
           std::u16string(range) +
           u"\n"
           u"; テスト\n"
           u"left_thumb_shift=1\n" +
           std::u16string(layout_line) +
           u"mine = ほたる \n"
           u"left_thumb_shift=5\n" +
           std::u16string(added) +
           u"\n"
           u"[other]\n"
           u"key_repeat=0\n"
           u"[parameter]\n"
           u"right_on=0\n";
}

// The starting text of each case. An expected text is made by the same function with one argument
// changed, so any other difference a save makes shows up.
const std::u16string original = user_file(u"77", u"layout=配列.hot\n", u"");

std::vector<SettingsChange> change(std::u16string_view key, std::u16string value) {
    return {{key, std::move(value)}};
}

// Seven encodings times two line ends give fourteen runs of the same checks. Input and expected
// output go through the same encoder, so each comparison is of raw bytes and not of decoded text.
TEST(SettingsFile, EveryEncodingAndLineEndReadsTheSameAndKeepsEveryByteASaveDoesNotOwn) {
    for (const Encoding& encoding : encodings) {
        for (const std::u16string_view line_end : {u"\n", u"\r\n"}) {
            SCOPED_TRACE(std::string(encoding.name) + (line_end.size() == 2 ? " CR LF" : " LF"));
            const auto bytes_of = [&](const std::u16string& text) {
                return encoding.encode(with_line_ends(text, line_end));
            };
            const std::string bytes = bytes_of(original);
            const SettingsFile file = read_settings_file(bytes);
            EXPECT_EQ(file.encoding, encoding.encoding);
            EXPECT_EQ(file.mark, encoding.mark);
            EXPECT_EQ(settings_value(file, u"thumb_shift_range"), u"77");
            // Asked for in another letter case than the file uses, so this also holds key lookup
            // to ignoring case. The later left_thumb_shift=5 must not win.
            EXPECT_EQ(settings_value(file, u"LEFT_thumb_shift"), u"1") << "the first line counts";
            EXPECT_EQ(settings_value(file, u"layout"), u"配列.hot");
            // The file has a blank after the value, which is not part of what is read.
            EXPECT_EQ(settings_value(file, u"mine"), u"ほたる");
            EXPECT_EQ(settings_value(file, u"key_repeat"), std::nullopt) << "another section's";
            EXPECT_EQ(settings_value(file, u"right_on"), std::nullopt)
                << "the second [parameter] is not read";

            // An empty list of changes has to give back the input byte for byte, including the
            // repeated key, the trailing blank and the second [parameter].
            EXPECT_EQ(with_changed_values(bytes, file, {}), bytes) << "nothing to change";
            // Each row saves one change to the original text. The expected text is again in LF
            // form and is encoded at the comparison, so a line that a save adds must use the
            // file's own line end and encoding.
            const struct {
                const char* what;
                std::vector<SettingsChange> changes;
                std::u16string expected;
            } saves[] = {
                {"a number", change(u"thumb_shift_range", u"60"),
                 user_file(u"60", u"layout=配列.hot\n", u"")},
                {"the layout path", change(u"layout", u"新.hot"),
                 user_file(u"77", u"layout=新.hot\n", u"")},
                {"a missing key, behind the section's last line", change(u"key_repeat", u"0"),
                 user_file(u"77", u"layout=配列.hot\n", u"key_repeat=0\n")},
                {"the first of a repeated key", change(u"left_thumb_shift", u"3"),
                 [] {
                     std::u16string text = original;
                     // The 18 units are the 16 of the key name plus "=1". find() stops at the
                     // first match, so the later left_thumb_shift=5 stays in the expected text: a
                     // save changes the line that a read uses, and no other.
                     text.replace(text.find(u"left_thumb_shift=1"), 18, u"left_thumb_shift=3");
                     return text;
                 }()},
            };
            for (const auto& save : saves) {
                // Every row starts from the same `bytes` and `file`, so the rows do not build on
                // each other and their order does not matter.
                EXPECT_EQ(with_changed_values(bytes, file, save.changes), bytes_of(save.expected))
                    << save.what;
            }
        }
    }
}

// The bytes of files that no encoding reads as a whole, or that another encoding would rewrite.
TEST(SettingsFile, BytesNoDecodingHoldsStayAsTheyAre) {
    // Each row gives the bytes before and after one change. Bytes that cannot be decoded must come
    // through unchanged, so a save cannot simply decode the file and encode it again. The rows
    // also fix the line end of an added line: CR in the CR file, where the unfinished last line
    // gets one first, LF after "[other]\na=b", and CR LF for an empty file.
    const struct {
        const char* what;
        // Held as std::string because some rows contain NUL bytes; those are joined on as
        // std::string(64, '\0'), since a plain literal converted to a string would end at its
        // first NUL.
        std::string bytes;
        SettingsEncoding encoding;
        std::u16string range; // as read
        std::string after;    // with thumb_shift_range=60
    } cases[] = {
        {"UTF-8 with a stray byte in a comment",
         "; \xE3\x81\xAE\xFF\r\n[parameter]\r\n"
         "; \xE3\x81\xAE\r\nthumb_shift_range=77\r\n",
         SettingsEncoding::utf8, u"77",
         "; \xE3\x81\xAE\xFF\r\n[parameter]\r\n; \xE3\x81\xAE\r\nthumb_shift_range=60\r\n"},
        {"Shift-JIS with NEC and IBM codes",
         "; \x87\x9A\xFA\x4A\xED\x40\n[parameter]\nmine=\x87\x9A\nthumb_shift_range=77\n",
         SettingsEncoding::shift_jis, u"77",
         "; \x87\x9A\xFA\x4A\xED\x40\n[parameter]\nmine=\x87\x9A\nthumb_shift_range=60\n"},
        {"UTF-16LE of odd length",
         "\xFF\xFE" + utf16_of(u"[parameter]\r\nthumb_shift_range=7", true) + "\x41",
         SettingsEncoding::utf16le, u"7",
         "\xFF\xFE" + utf16_of(u"[parameter]\r\nthumb_shift_range=60", true) + "\x41"},
        {"Shift-JIS with a line no encoding reads, another key's",
         "[parameter]\r\nmine=\x83\r\nbroken=\x82\x20\x80\xE3\r\nthumb_shift_range=77\r\n",
         SettingsEncoding::shift_jis, u"77",
         "[parameter]\r\nmine=\x83\r\nbroken=\x82\x20\x80\xE3\r\nthumb_shift_range=60\r\n"},
        {"a value pasted in UTF-8 into a Shift-JIS file, blanks kept around the value",
         "[parameter]\r\nname=\x83\x65\r\nmine=\xE3\x81\xAE\r\nthumb_shift_range = 77 \r\n",
         SettingsEncoding::shift_jis, u"77",
         "[parameter]\r\nname=\x83\x65\r\nmine=\xE3\x81\xAE\r\nthumb_shift_range = 60 \r\n"},
        {"a section's last line without a line end, CR line ends", "[parameter]\rlayout=a.hot",
         SettingsEncoding::utf8, u"", "[parameter]\rlayout=a.hot\rthumb_shift_range=60\r"},
        {"UTF-8 padded with NUL bytes, as a file is after a crash",
         "[parameter]\r\nthumb_shift_range=77\r\n" + std::string(64, '\0'), SettingsEncoding::utf8,
         u"77", "[parameter]\r\nthumb_shift_range=60\r\n" + std::string(64, '\0')},
        {"UTF-16LE without a mark padded with NUL bytes",
         utf16_of(u"[parameter]\r\nthumb_shift_range=77\r\n", true) + std::string(64, '\0'),
         SettingsEncoding::utf16le, u"77",
         utf16_of(u"[parameter]\r\nthumb_shift_range=60\r\n", true) + std::string(64, '\0')},
        {"a value in quotes, which the system's profile reading takes off",
         "[parameter]\r\nthumb_shift_range = \"77\"\r\n", SettingsEncoding::utf8, u"77",
         "[parameter]\r\nthumb_shift_range = 60\r\n"},
        {"a value in single quotes", "[parameter]\r\nthumb_shift_range='77'\r\n",
         SettingsEncoding::utf8, u"77", "[parameter]\r\nthumb_shift_range=60\r\n"},
        {"a quote that is not closed stays", "[parameter]\r\nthumb_shift_range=\"77\r\n",
         SettingsEncoding::utf8, u"\"77", "[parameter]\r\nthumb_shift_range=60\r\n"},
        {"no [parameter]: added at the end", "[other]\na=b", SettingsEncoding::utf8, u"",
         "[other]\na=b\n[parameter]\nthumb_shift_range=60\n"},
        {"no file", "", SettingsEncoding::utf8, u"", "[parameter]\r\nthumb_shift_range=60\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SettingsFile file = read_settings_file(c.bytes);
        EXPECT_EQ(file.encoding, c.encoding);
        // A file without the key compares as an empty text here, so an empty `range` stands for a
        // key that is not there.
        EXPECT_EQ(settings_value(file, u"thumb_shift_range").value_or(u""), c.range);
        // Checked before the real change: even where the decoded text has lost something, the
        // original bytes have to come back.
        EXPECT_EQ(with_changed_values(c.bytes, file, {}), c.bytes);
        // Only the value's own characters are replaced: in the row with blanks, " 77 " becomes "
        // 60 ". Quotes around an old value go with it, and in the UTF-16 file of odd length the
        // single byte 41 still ends the file.
        EXPECT_EQ(with_changed_values(c.bytes, file, change(u"thumb_shift_range", u"60")), c.after);
    }
    // Here the whole file is valid UTF-8, so E3 81 AE reads as one character. In the table above
    // the same three bytes stand in a file read as Shift-JIS, where they only have to survive.
    EXPECT_EQ(settings_value(read_settings_file("[parameter]\r\nmine=\xE3\x81\xAE\r\n"), u"mine"),
              u"の");
    // Three two-byte codes from the vendor ranges, 87 9A, FA 4A and ED 40, each give one
    // character. The table above checks only that such bytes are kept; this checks that they are
    // also read.
    EXPECT_EQ(settings_value(read_settings_file("[parameter]\r\nmine=\x87\x9A\xFA\x4A\xED\x40\r\n"),
                             u"mine"),
              u"\u2235\u2160\u7E8A");
}

TEST(SettingsFile, AValueTheEncodingCannotHoldIsNotWritten) {
    // The bytes 83 65 are not valid UTF-8, because 83 cannot start a character there. They are
    // what makes this file Shift-JIS; without that line it would be plain ASCII and take any path.
    const std::string shift_jis = "[parameter]\r\nname=\x83\x65\r\nlayout=a.hot\r\n";
    const SettingsFile file = read_settings_file(shift_jis);
    // An ASSERT, because the checks below mean nothing if the file was taken for another encoding.
    ASSERT_EQ(file.encoding, SettingsEncoding::shift_jis);
    // é has no Shift-JIS code. The save gives no bytes at all, so the caller cannot write a file
    // with a replacement character in the path.
    EXPECT_EQ(with_changed_values(shift_jis, file, change(u"layout", u"\u00E9.hot")), std::nullopt);
    EXPECT_EQ(with_changed_values(shift_jis, file, change(u"layout", u"配列.hot")),
              "[parameter]\r\nname=\x83\x65\r\nlayout=\x94\x7A\x97\xF1.hot\r\n");
    // An ASCII file is UTF-8: it takes any path.
    const std::string ascii = "[parameter]\r\nlayout=a.hot\r\n";
    // The new value turns a pure ASCII file into one with the two UTF-8 bytes C3 A9, and no
    // byte-order mark is added for it.
    EXPECT_EQ(
        with_changed_values(ascii, read_settings_file(ascii), change(u"layout", u"\u00E9.hot")),
        "[parameter]\r\nlayout=\xC3\xA9.hot\r\n");
}

TEST(SettingsFile, AFileReadOnlyInPartReadsNoLineThatMayGoOn) {
    const std::string bytes = "[parameter]\r\nthumb_shift_range=77\r\nleft_on=0";
    // The last line has no line end, so in a cut file "left_on=0" could be the start of a longer
    // value and is not reported. The line before it is closed by CR LF and counts. Without the
    // `cut` argument an unfinished last line is read, as the odd-length UTF-16 case above shows
    // with its value 7.
    const SettingsFile file = read_settings_file(bytes, SettingsFileEnd::cut);
    EXPECT_EQ(settings_value(file, u"thumb_shift_range"), u"77");
    EXPECT_EQ(settings_value(file, u"left_on"), std::nullopt);
}

TEST(SettingsFile, NumbersAsTheStoreReadsThem) {
    // Text without digits reads as 0, but an empty value and one outside 32 bits give no number,
    // so the caller can tell them apart; nothing is clamped to the limit. Reading stops at the
    // first character after the digits, so "5 ; five" is 5. The lowest value is written as a
    // subtraction because 2147483648 does not fit an int literal.
    const struct {
        std::u16string value;
        std::optional<std::int32_t> number;
    } cases[] = {
        {u"50", 50},
        {u" -4", -4},
        {u"+7", 7},
        {u"5 ; five", 5},
        {u"abc", 0},
        {u"", std::nullopt},
        {u"2147483647", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"2147483648", std::nullopt},
        {u"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(setting_number(c.value), c.number) << std::string(c.value.begin(), c.value.end());
    }
}

TEST(SettingsKeys, TheTableStoresAndChecksEachKind) {
    // Starts as all zeros, so the defaults 1, 2, 3 and 50 below can only come from the call that
    // stores them.
    LayoutBlock block{};
    store_setting_defaults(block);
    EXPECT_EQ(block.key_repeat, 1);
    EXPECT_EQ(block.alphabet_kana, 0);
    EXPECT_EQ(block.left_thumb_shift, 2);
    EXPECT_EQ(block.right_thumb_shift, 3);
    EXPECT_EQ(block.thumb_shift_range, 50);
    // setting_row gives the index of a key in setting_keys. A flag and a range are taken because
    // the two kinds treat a value outside their limits differently.
    const SettingKey& flag = setting_keys[setting_row(u"left_on")];
    const SettingKey& range = setting_keys[setting_row(u"thumb_shift_range")];
    // A flag is brought to 0 or 1 when it is stored, so 5 becomes 1. A range keeps what was read
    // and is checked only when it is saved.
    store_setting(block, flag, 5);
    EXPECT_EQ(block.left_on, 1);
    store_setting(block, range, 250);
    EXPECT_EQ(block.thumb_shift_range, 250) << "stored as read";
    EXPECT_EQ(checked_setting_value(block, range), 50) << "saved as its default";
    // Written straight into the block, past store_setting, so the check on saving has to bring 7
    // to 1 by itself.
    block.left_on = 7;
    EXPECT_EQ(checked_setting_value(block, flag), 1);
}

TEST(PauseKey, OnlyCombinationsThatLeaveTypingAlone) {
    // Being constexpr matters: ctrl | alt is an int after promotion, and braces accept an int for
    // a narrower field only when it is a constant that fits.
    constexpr auto ctrl = static_cast<std::uint8_t>(HotKeyModifier::ctrl);
    constexpr auto alt = static_cast<std::uint8_t>(HotKeyModifier::alt);
    constexpr auto shift = static_cast<std::uint8_t>(HotKeyModifier::shift);
    constexpr auto win = static_cast<std::uint8_t>(HotKeyModifier::win);
    // A letter or digit needs a modifier other than Shift alone, while a function key may stand
    // alone; Shift by itself is refused with both. Pause is taken only without modifiers. Function
    // key codes run on from F1 at 0x70, so F12 is 0x70 + 11 = 0x7B and F24 is 0x87. Modifiers come
    // first, each at most once.
    const struct {
        std::u16string text;
        std::optional<HotKey> expected;
    } cases[] = {
        {u"Ctrl+Alt+P", HotKey{ctrl | alt, 'P'}},
        {u"ctrl + shift + 0", HotKey{ctrl | shift, '0'}},
        {u"Win+F12", HotKey{win, 0x7B}},
        {u"Alt+F24", HotKey{alt, 0x87}},
        {u"F1", HotKey{0, 0x70}},
        {u"f24", HotKey{0, 0x87}},
        {u"Pause", HotKey{0, 0x13}},
        {u"P", std::nullopt},
        {u"7", std::nullopt},
        {u"Shift+P", std::nullopt},
        {u"Shift+F5", std::nullopt},
        {u"Ctrl+Pause", std::nullopt},
        {u"Ctrl+Space", std::nullopt},
        {u"Space", std::nullopt},
        {u"ScrollLock", std::nullopt},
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
        EXPECT_EQ(parse_hotkey(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(ExcludedPrograms, EntriesAsAUserMeansThem) {
    using Fault = ExcludedEntryFault;
    // An entry is reduced to its file name, then gets ".exe" unless it already ends so in any
    // letter case: tool.EXE stays, my.app becomes my.app.exe. Empty entries vanish without a
    // problem; a faulty one is reported as the user wrote it and does not stop the entries after
    // it.
    const struct {
        std::u16string setting;
        std::u16string names;
        std::vector<std::pair<std::u16string, Fault>> problems;
    } cases[] = {
        {u"mstsc.exe;vmconnect.exe", u"mstsc.exe;vmconnect.exe", {}},
        {u" mstsc ;; Game Launcher ; ", u"mstsc.exe;Game Launcher.exe", {}},
        {u"C:\\Windows\\System32\\mstsc.exe;\"C:\\Program Files\\Tool\\tool.EXE\"",
         u"mstsc.exe;tool.EXE",
         {}},
        {u"D:/games/run", u"run.exe", {}},
        {u"my.app", u"my.app.exe", {}},
        {u"*.exe;game?.exe;C:\\Tools\\;a|b.exe;notepad",
         u"notepad.exe",
         {{u"*.exe", Fault::wildcard},
          {u"game?.exe", Fault::wildcard},
          {u"C:\\Tools\\", Fault::no_file_name},
          {u"a|b.exe", Fault::invalid_character}}},
        {u"", u"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting.begin(), c.setting.end()));
        const ExcludedPrograms programs = read_excluded_programs(c.setting);
        EXPECT_EQ(programs.names, c.names);
        std::vector<std::pair<std::u16string, Fault>> problems;
        for (const ExcludedEntryProblem& problem : programs.problems) {
            // Pairs compare entry and fault together, and the vector compares their order, so
            // problems have to come in the order of the setting.
            problems.emplace_back(problem.entry, problem.fault);
        }
        EXPECT_EQ(problems, c.problems);
        EXPECT_FALSE(programs.cut);
    }
}

TEST(ExcludedPrograms, AListBeyondTheLimitIsCutAtAWholeName) {
    // Names of 99 characters and ".exe": the one that crosses the limit is left out whole, and
    // a shorter one after it too.
    const std::u16string name(99, u'n');
    std::u16string setting;
    // With ".exe" and its separator a name takes 104 units, so 400 of them ask for about 41600,
    // beyond the limit. The names are all equal, so the test also relies on repeated entries being
    // kept.
    for (int n = 0; n < 400; ++n) {
        setting += name + u";";
    }
    setting += u"typist";
    const ExcludedPrograms programs = read_excluded_programs(setting);
    EXPECT_TRUE(programs.cut);
    EXPECT_LE(programs.names.size(), max_program_list_units);
    // n names of 103 units with n - 1 separators take 104n - 1 units, which leaves 103 when
    // divided by 104. A name cut short, a separator at the end or an empty list would leave
    // another remainder.
    EXPECT_EQ(programs.names.size() % 104, 103u) << "whole names only";
    // Once one name does not fit, the list ends there. A short name further on is not squeezed in,
    // so what is kept is always the front of the user's list.
    EXPECT_FALSE(is_listed_program(programs.names, u"typist.exe"));
    EXPECT_TRUE(is_listed_program(programs.names, name + u".exe"));
}

TEST(ProgramList, WholeNamesOnly) {
    // Names match as whole entries with ASCII letter case ignored and blanks around an entry
    // dropped. An empty name is not listed even where the list has empty entries, and full-width
    // letters do not match their ASCII forms.
    const struct {
        std::u16string list;
        std::u16string name;
        bool listed;
    } cases[] = {
        {u"mstsc.exe;vmconnect.exe", u"mstsc.exe", true},
        {u"mstsc.exe;vmconnect.exe", u"vmconnect.exe", true},
        {u"mstsc.exe;VMConnect.EXE", u"VMCONNECT.exe", true},
        {u" ;mstsc.exe ;; Game Launcher.exe;", u"Game Launcher.exe", true},
        {u"mstsc.exe", u"mstsc", false},
        {u"mstsc.exe", u"notepad.exe", false},
        {u"typist.exeX", u"typist.exe", false},
        {u"", u"notepad.exe", false},
        {u";;", u"", false},
        {u"ｍｓｔｓｃ.exe", u"mstsc.exe", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_listed_program(c.list, c.name), c.listed)
            << std::string(c.list.begin(), c.list.end()) << " / "
            << std::string(c.name.begin(), c.name.end());
    }
    // A list cut for a fixed buffer never ends in a piece of a name.
    EXPECT_EQ(whole_names_within(u"a.exe;typist.exeX", 16), u"a.exe");
    // Six units for "a.exe;" and ten for "typist.exe" fill the limit of 16 exactly, so both names
    // stay. One unit more, as in the line above, drops the second name; a plain cut would have
    // left "typist.exe", another program's name.
    EXPECT_EQ(whole_names_within(u"a.exe;typist.exe", 16), u"a.exe;typist.exe");
    // If not even the first name fits, here 11 units into 10, the result is empty.
    EXPECT_EQ(whole_names_within(u"typist.exeX", 10), u"");
}

} // namespace
} // namespace hotaru
