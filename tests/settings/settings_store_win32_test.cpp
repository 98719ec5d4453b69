// The settings file beside this test executable: what a load puts into the block, what a save
// writes (only the values that change, in the file's own encoding), and how a save that cannot
// replace the file fails, leaves it and is reported.
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "block/wide_text.h"
#include "paths/program_paths.h"
#include "tests/loader/message_box_watcher_win32.h"

namespace hotaru {
namespace {

using test_support::MessageBoxWatcher;

void write_bytes(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS empties an existing file, so each call leaves exactly `bytes` and nothing of a
    // longer earlier file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // ASSERT_NE only returns from this helper; the test that called it goes on, marked as failed.
    // It is also why the helper returns void, which the fatal gtest macros require.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Reads at most `most` bytes, 64 KiB unless the caller asks for more, and returns a longer file
// cut without a sign of it. A missing file and an empty one both give an empty string; use
// exists() to tell them apart.
std::string read_bytes(const std::wstring& path, std::size_t most = 1 << 16) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string bytes(most, '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // The buffer starts at full size so that ReadFile has room, and shrinks here to the count that
    // was really read.
    bytes.resize(read);
    return bytes;
}

std::string read_bytes_whole(const std::wstring& path) {
    // 32 MiB, enough for the ten-megabyte file that the large-file test writes. The whole buffer
    // is allocated whatever the file's size, so the small tests use the lower default.
    return read_bytes(path, 32 * 1024 * 1024);
}

bool exists(const std::wstring& path) {
    // True for a folder as well as for a file.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The tests all use the one hotaru.ini beside the executable, so two of them must not run at the
// same time in separate processes. SetUp clears the place as well as TearDown, because a run that
// was broken off may have left its files.
class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ini = program_relative_path(L"hotaru.ini");
        temporary = ini + L".tmp";
        remove_settings();
        block = std::make_unique<LayoutBlock>();
        // Has to be done for any block that is loaded into. Tests that make a second block, or
        // overwrite this one, call it again before load_settings.
        fill_scan_to_key(*block);
    }
    void TearDown() override {
        remove_settings();
        // Holds the layouts the tests write. remove_all does nothing if no test made the folder.
        std::filesystem::remove_all(program_relative_path(L"settings_scratch"));
    }
    void remove_settings() {
        // DeleteFileW refuses a read-only file, and one test makes the ini read-only, so the
        // attribute goes first. Failures are ignored, since usually there is nothing to delete. A
        // folder in the file's place is not removed here.
        SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(ini.c_str());
        DeleteFileW(temporary.c_str());
    }
    // A small layout at `relative` below the executable's directory.
    void write_layout(const std::wstring& relative) {
        const std::wstring path = program_relative_path(relative);
        // write_bytes creates the file but no folders, so the parents have to be there first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        write_bytes(path, "[シフト無し]\r\nあ,\r\n");
    }
    // Puts the path in two places: the block's `layout`, and the configured path, which is the one
    // a save writes. With only the first set, a save would write whatever path was kept before.
    void set_defaults(const char16_t* layout) {
        // The copy below leaves out the terminator, so the zeros written here are what ends the
        // path.
        std::memset(block->layout, 0, sizeof block->layout);
        std::char_traits<char16_t>::copy(block->layout, layout,
                                         std::char_traits<char16_t>::length(layout));
        store_setting_defaults(*block);
        keep_configured_layout(layout);
    }

    std::wstring ini;
    // The name beside the ini that a save must not leave behind, whether it succeeds or fails.
    std::wstring temporary;
    std::unique_ptr<LayoutBlock> block;
};

// A copy of the twelve options without the layout, so that one comparison also catches a change to
// an option the test did not mean to touch.
struct Options {
    int key_repeat, alphabet_kana, left_thumb_shift, right_thumb_shift, left_continuation,
        right_continuation, left_on, right_on, left_repeat, right_repeat, thumb_shift_range,
        zero_delay;
    bool operator==(const Options&) const = default;
};

Options options_of(const LayoutBlock& b) {
    // Filled by position: the order must follow the declaration in Options. All the fields are
    // int, so two swapped ones would compile without a word.
    return {b.key_repeat,        b.alphabet_kana,      b.left_thumb_shift,  b.right_thumb_shift,
            b.left_continuation, b.right_continuation, b.left_on,           b.right_on,
            b.left_repeat,       b.right_repeat,       b.thumb_shift_range, b.zero_delay};
}

// The defaults of the settings table.
const Options defaults = [] {
    // Taken from the settings table and not written as numbers, so the tests follow a changed
    // default.
    auto block = std::make_unique<LayoutBlock>();
    store_setting_defaults(*block);
    return options_of(*block);
}();

// Every key of the table: a save of them writes each value the file does not hold.
SettingSet every_key() {
    return SettingSet().set();
}

// googletest finds this by its name and the type's namespace, and prints the fields when a
// comparison fails; without it the output would be raw bytes.
void PrintTo(const Options& o, std::ostream* out) {
    *out << o.key_repeat << ' ' << o.alphabet_kana << ' ' << o.left_thumb_shift << ' '
         << o.right_thumb_shift << ' ' << o.left_continuation << ' ' << o.right_continuation << ' '
         << o.left_on << ' ' << o.right_on << ' ' << o.left_repeat << ' ' << o.right_repeat << ' '
         << o.thumb_shift_range << ' ' << o.zero_delay;
}

TEST_F(SettingsStoreTest, NoFileGivesTheDefaultsAndLoadsTheEmptyPath) {
    // A pattern that is no default: an option the load does not write would show as 0x5A5A5A5A,
    // and a `layout` it leaves alone shows as 0x5A5A. It also wipes the scan table, which is why
    // that is filled again before the load.
    std::memset(block.get(), 0x5A, sizeof(LayoutBlock));
    fill_scan_to_key(*block);
    const SettingsLoadOutcome outcome = load_settings(*block);
    EXPECT_EQ(outcome.settings, SettingsRead::read) << "a missing file is no error";
    ASSERT_TRUE(outcome.layout);
    EXPECT_EQ(outcome.layout->result, LoadResult::missing_file)
        << "the loader was called with the empty path";
    EXPECT_EQ(outcome.layout->file, program_relative_path(L""));
    EXPECT_EQ(options_of(*block), defaults);
    EXPECT_EQ(block->layout[0], 0x5A5A) << "the failed load leaves `layout` as it was";
    EXPECT_EQ(configured_layout(), u"");
}

TEST_F(SettingsStoreTest, ValuesAreStoredAsTheKeyTypeSays) {
    struct Case {
        const char* line;
        Options expected;
    };
    // Starts from all the defaults and changes one field, so a row also states that the other
    // eleven options keep their defaults.
    auto with = [](auto change) {
        Options o = defaults;
        change(o);
        return o;
    };
    // Flags take any number but 0 as 1; thumb shifts and the range are stored as read, even 250.
    // Text that is no number reads as 0, so left_on=abc turns the flag off, while an empty value
    // leaves the default.
    const Case cases[] = {
        {"key_repeat=5", with([](Options& o) { o.key_repeat = 1; })},
        {"key_repeat=0", with([](Options& o) { o.key_repeat = 0; })},
        {"alphabet_kana=-3", with([](Options& o) { o.alphabet_kana = 1; })},
        {"right_repeat=0", with([](Options& o) { o.right_repeat = 0; })},
        {"left_thumb_shift=9", with([](Options& o) { o.left_thumb_shift = 9; })},
        {"right_thumb_shift=-4", with([](Options& o) { o.right_thumb_shift = -4; })},
        {"thumb_shift_range=250", with([](Options& o) { o.thumb_shift_range = 250; })},
        {"left_on=abc", with([](Options& o) { o.left_on = 0; })},
        {"thumb_shift_range=abc", with([](Options& o) { o.thumb_shift_range = 0; })},
        {"zero_delay=1", with([](Options& o) { o.zero_delay = 1; })},
        {"zero_delay=2", with([](Options& o) { o.zero_delay = 1; })},
        {"zero_delay=-1", with([](Options& o) { o.zero_delay = 1; })},
        {"zero_delay=abc", defaults},
        {"zero_delay=", defaults},
        {"other_key=7", defaults},
    };
    for (const Case& c : cases) {
        write_bytes(ini, std::string("[parameter]\r\n") + c.line + "\r\n");
        // The same block is used for every row, so each load must also undo the row before it:
        // after key_repeat=0 the next row expects the default again.
        load_settings(*block);
        EXPECT_EQ(options_of(*block), c.expected) << c.line;
    }
}

TEST_F(SettingsStoreTest, LayoutValueIsCutTo259Characters) {
    // An existing layout whose absolute path is the first 259 characters of the value.
    std::wstring path = program_relative_path(L"settings_scratch\\");
    // Adds 100 characters at a time, 99 letters and a backslash, until at most 120 are left, so no
    // single name gets too long. A start of 59 characters grows to 159, and the next step then
    // adds 96 letters and ".hot" to reach 259. The executable's own directory must be short enough
    // to leave room for this.
    while (259 - path.size() > 120) {
        path.append(99, L'p').append(L"\\");
    }
    path.append(259 - path.size() - 4, L'q').append(L".hot");
    // With its terminator a path of 259 characters fills the 260 of MAX_PATH.
    ASSERT_EQ(path.size(), 259u);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_bytes(path, "[シフト無し]\r\nあ,\r\n");
    std::string value;
    // The 41 extra letters make a value of 300 characters. Only a cut at exactly 259 gives the
    // name of the existing file, so a successful load proves the length.
    for (wchar_t c : path + std::wstring(41, L'r')) {
        value += static_cast<char>(c); // the build tree's path is ASCII
    }
    write_bytes(ini, "[parameter]\r\nlayout=" + value + "\r\n");
    EXPECT_EQ(load_settings(*block).layout->result, LoadResult::loaded);
    EXPECT_EQ(std::u16string(block->layout), to_utf16(path));
}

// Into a file that is not there, a save writes the values that are not the defaults (a missing
// key means its default), in table order.
TEST_F(SettingsStoreTest, SaveIntoNoFileWritesWhatIsNotTheDefault) {
    // Both the block and the configured path get std.hot; then three options leave their defaults.
    // The remaining keys must not appear in the new file.
    set_defaults(u"std.hot");
    block->key_repeat = 0;
    block->left_thumb_shift = 6;
    block->thumb_shift_range = 100;
    const SaveOutcome outcome = save_settings(*block, every_key());
    EXPECT_EQ(outcome.result, SaveResult::saved);
    EXPECT_EQ(outcome.error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(read_bytes(ini), "[parameter]\r\nlayout=std.hot\r\nkey_repeat=0\r\n"
                               "left_thumb_shift=6\r\nthumb_shift_range=100\r\n");
    EXPECT_FALSE(exists(temporary));
    // A fresh block, so the values compared at the end can only come from the file or the
    // defaults. No layout exists at std.hot, which does not matter here: only the options are
    // compared.
    auto loaded = std::make_unique<LayoutBlock>();
    fill_scan_to_key(*loaded);
    load_settings(*loaded);
    EXPECT_EQ(options_of(*loaded), options_of(*block)) << "read back as saved";
}

TEST_F(SettingsStoreTest, SaveWithoutAChangeWritesNothing) {
    // An empty layout path is the default too, so there is nothing to write and no file is made.
    set_defaults(u"");
    EXPECT_EQ(save_settings(*block, every_key()).result, SaveResult::unchanged);
    EXPECT_FALSE(exists(ini)) << "no file made for the defaults";

    // Both values lie outside their limits. The file's 5 reads as 1, which is what the block
    // holds. The 250 is in the block as read, and a save that checked it blindly would replace the
    // user's line with 50.
    const std::string file = "[parameter]\r\nkey_repeat=5\r\nthumb_shift_range=250\r\n";
    write_bytes(ini, file);
    load_settings(*block);
    EXPECT_EQ(save_settings(*block, every_key()).result, SaveResult::unchanged)
        << "5 reads as 1, and 250 is kept as read";
    EXPECT_EQ(read_bytes(ini), file);
    // A real change, but the set below asks only for the range, so the save has to pass it over
    // and leave the file alone.
    block->left_on = 0;
    SettingSet range_only;
    range_only.set(setting_row(u"thumb_shift_range"));
    EXPECT_EQ(save_settings(*block, range_only).result, SaveResult::unchanged)
        << "only the keys asked for";
    EXPECT_EQ(read_bytes(ini), file);
}

TEST_F(SettingsStoreTest, JapaneseLayoutPathSurvivesSaveAndLoad) {
    const std::wstring relative = L"settings_scratch\\配列\\ほたる.hot";
    write_layout(relative);
    // Gives the path to the save as well as to the block. It is relative to the executable's
    // directory, and the load resolves it there.
    set_defaults(as_utf16(relative.c_str()));
    block->alphabet_kana = 1;
    save_settings(*block, every_key());

    auto loaded = std::make_unique<LayoutBlock>();
    fill_scan_to_key(*loaded);
    EXPECT_EQ(load_settings(*loaded).layout->result, LoadResult::loaded) << "the layout was found";
    EXPECT_EQ(std::u16string(loaded->layout), to_utf16(relative));
    // The layout has one character in this cell, so a count of 1 shows that its contents reached
    // the new block and not just its path.
    EXPECT_EQ(cell(*loaded, 0, 0, 0).count, 1u);
    EXPECT_EQ(options_of(*loaded), options_of(*block));
}

// A UTF-8 file without a byte-order mark and with LF line ends, as editors save it now, with
// Japanese comments right before the keys: every key is read as written, numbers included, and
// a save changes exactly the line of the value that changed.
TEST_F(SettingsStoreTest, Utf8FileWithCommentsBeforeTheKeysReadsEveryKey) {
    const std::wstring relative = L"settings_scratch\\配列\\ほたる.hot";
    write_layout(relative);
    // The same text serves as input and as expected output, with only the range as a parameter.
    // Each comment ends in byte 88 right before the line feed; a reader that took the file for
    // Shift-JIS could join the two and lose the line with the key behind it.
    const auto file = [](std::string_view range) {
        return "; \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\n[parameter]\n"
               "layout=settings_scratch\\\xE9\x85\x8D\xE5\x88\x97\\"
               "\xE3\x81\xBB\xE3\x81\x9F\xE3\x82\x8B.hot\n"
               "; \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\nthumb_shift_range=" +
               std::string(range) +
               "\n; \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\nleft_thumb_shift=1\n";
    };
    write_bytes(ini, file("77"));
    const SettingsLoadOutcome outcome = load_settings(*block);
    ASSERT_TRUE(outcome.layout);
    EXPECT_EQ(outcome.layout->result, LoadResult::loaded);
    EXPECT_EQ(std::u16string(block->layout), to_utf16(relative));
    EXPECT_EQ(block->thumb_shift_range, 77);
    EXPECT_EQ(block->left_thumb_shift, 1);

    // Saving right after a load must find nothing to do: the Japanese path has to compare equal
    // after decoding, and the LF line ends must not count as a change.
    EXPECT_EQ(save_settings(*block, every_key()).result, SaveResult::unchanged);
    EXPECT_EQ(read_bytes(ini), file("77"));
    block->thumb_shift_range = 60;
    EXPECT_EQ(save_settings(*block, every_key()).result, SaveResult::saved);
    EXPECT_EQ(read_bytes(ini), file("60"));
}

// A settings file of many megabytes: the settings at its top are read.
TEST_F(SettingsStoreTest, ALargeFileStillGivesTheSettingsAtItsTop) {
    // The [notes] header ends the section with the settings, so the lines that fill the file
    // belong to no setting.
    std::string file = "[parameter]\r\nthumb_shift_range=77\r\n[notes]\r\n";
    const std::string note = "note=" + std::string(90, 'x') + "\r\n";
    // A note line is 97 bytes, so the file ends up just above 10 MiB.
    while (file.size() < 10 * 1024 * 1024) {
        file += note;
    }
    write_bytes(ini, file);
    EXPECT_EQ(load_settings(*block).settings, SettingsRead::read);
    EXPECT_EQ(block->thumb_shift_range, 77);
    block->thumb_shift_range = 60;
    SettingSet range_only;
    range_only.set(setting_row(u"thumb_shift_range"));
    EXPECT_EQ(save_settings(*block, range_only).result, SaveResult::saved);
    const std::string saved = read_bytes_whole(ini);
    // 77 and 60 have the same length, so an equal size shows that the end of the file was not lost
    // in the save.
    EXPECT_EQ(saved.size(), file.size());
    // "[parameter]\r\n" is 13 bytes and "thumb_shift_range=" 18, so the two digits stand at
    // offsets 31 and 32. The seven bytes from 33 on make up the 40 that are compared.
    EXPECT_EQ(saved.substr(0, 40), file.substr(0, 31) + "60" + file.substr(33, 7));
}

TEST_F(SettingsStoreTest, SaveAfterFailedLoadKeepsTheConfiguredPath) {
    const std::string file = "[parameter]\r\nlayout=missing.hot\r\nleft_on=0\r\n";
    write_bytes(ini, file);
    EXPECT_EQ(load_settings(*block).layout->result, LoadResult::missing_file);
    EXPECT_EQ(block->layout[0], 0) << "nothing is loaded";
    // The path from the file is remembered although the load failed. A save compares against it;
    // if it used the block's empty `layout`, it would wipe the user's layout line.
    EXPECT_EQ(configured_layout(), u"missing.hot");
    EXPECT_EQ(save_settings(*block, every_key()).result, SaveResult::unchanged);
    EXPECT_EQ(read_bytes(ini), file);
}

// Another program can write anything into the block: the save writes what the dialog could
// have chosen, and the path the file keeps, never the block's.
TEST_F(SettingsStoreTest, SaveWritesCheckedValues) {
    set_defaults(u"std.hot");
    // Fills the whole array, so it has no terminator: a save that read the path from here would
    // run past its end.
    for (char16_t& unit : block->layout) {
        unit = u'A';
    }
    // Line breaks and a section header inside the path would become lines of their own in the file
    // if they were written.
    std::char_traits<char16_t>::copy(block->layout, u"x.hot\r\n[parameter]\r\nkey_repeat=0", 31);
    block->key_repeat = 66;
    block->alphabet_kana = 7;
    block->left_thumb_shift = -338813084;
    block->right_thumb_shift = 7;
    block->left_continuation = 0;
    block->zero_delay = 9;
    save_settings(*block, every_key());
    // key_repeat=66 counts as 1, and both thumb shifts fall back, so these three equal their
    // defaults and are not written, and neither is the untouched range. alphabet_kana and
    // zero_delay come down to 1, which differs from their default, and left_continuation=0 is
    // valid as it is.
    EXPECT_EQ(read_bytes(ini), "[parameter]\r\nlayout=std.hot\r\nalphabet_kana=1\r\n"
                               "left_continuation=0\r\nzero_delay=1\r\n");

    struct Case {
        std::int32_t range;
        const char* line;
    };
    // The limits 0 and 100 are valid themselves; one step outside either gives the default 50 and
    // not the nearest limit.
    for (const Case& c : {Case{0, "thumb_shift_range=0"}, Case{100, "thumb_shift_range=100"},
                          Case{-1, "thumb_shift_range=50"}, Case{101, "thumb_shift_range=50"}}) {
        // Written anew for each case with 40, which none of the cases expects, so the line has to
        // change every time.
        write_bytes(ini, "[parameter]\r\nthumb_shift_range=40\r\n");
        block->thumb_shift_range = c.range;
        save_settings(*block, every_key());
        // Offset 13 is the length of "[parameter]\r\n": the changed line must stay in its place
        // behind the header.
        EXPECT_EQ(read_bytes(ini).find(c.line), 13u) << c.range;
    }
}

TEST_F(SettingsStoreTest, PathWithAControlCharacterIsNeverKept) {
    set_defaults(u"std.hot");
    // A line break could start a new section in the file. A tab and 0x7F are refused as well, and
    // a refused path leaves the one kept before.
    for (const char16_t* path : {u"x.hot\r\n[other]", u"a\tb.hot", u"\x7F.hot"}) {
        keep_configured_layout(path);
        EXPECT_EQ(configured_layout(), u"std.hot");
    }
    keep_configured_layout(u"");
    EXPECT_EQ(configured_layout(), u"") << "the empty path is a path";
}

// A settings file that is there but cannot be read: the options get their defaults, no layout is
// loaded (the tables and `layout` stay), and the message names the file and the reason.
TEST_F(SettingsStoreTest, UnreadableFileGivesTheDefaultsAndLoadsNoLayout) {
    write_layout(L"settings_scratch\\std.hot");
    write_bytes(ini, "[parameter]\r\nlayout=settings_scratch\\std.hot\r\nkey_repeat=0\r\n");
    // A good load comes first, so that the tables and `layout` hold something that the failed load
    // could destroy.
    ASSERT_EQ(load_settings(*block).layout->result, LoadResult::loaded);
    ASSERT_EQ(block->key_repeat, 0);
    // Differs from the default, so the check below shows that the options are really reset and not
    // just left alone.
    block->left_thumb_shift = 5;
    // Share mode 0 makes every other open of the file fail with ERROR_SHARING_VIOLATION for as
    // long as this handle lives.
    HANDLE held = CreateFileW(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const SettingsLoadOutcome outcome = load_settings(*block);
    EXPECT_EQ(outcome.settings, SettingsRead::unreadable);
    EXPECT_EQ(outcome.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(outcome.layout) << "no layout load, so no layout message";
    EXPECT_EQ(options_of(*block), defaults);
    EXPECT_EQ(std::u16string(block->layout), u"settings_scratch\\std.hot");
    EXPECT_EQ(cell(*block, 0, 0, 0).count, 1u);

    // Has to exist before the report, because a message box waits for an answer and would hold up
    // the test.
    MessageBoxWatcher watcher(L"ほたる64");
    report_settings_load(outcome, nullptr);
    // Closed before the next ASSERT, which may leave the test: with the handle open, TearDown
    // could not delete the file.
    CloseHandle(held);
    const std::vector<std::wstring> texts = watcher.texts();
    ASSERT_EQ(texts.size(), 1u);
    // Only the start and the end are compared. Between them stands the system's reason, whose
    // wording depends on the system.
    EXPECT_TRUE(texts[0].starts_with(L"設定ファイルを読み込めませんでした。\n" + ini + L"\n\n"))
        << "the file named";
    EXPECT_TRUE(texts[0].ends_with(L"既定の設定で動作します。"));
}

// A save changes the values that change and nothing else of the file, in the file's own
// encoding; one that cannot hold the path is not written.
TEST_F(SettingsStoreTest, SaveKeepsWhatItDoesNotOwnInTheFilesEncoding) {
    auto utf16le = [](std::u16string_view text) {
        std::string bytes;
        for (const char16_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    };
    struct Case {
        const char* rule;
        std::string file;
        const char16_t* layout;
        std::string expected; // empty: the save fails and the file stays
    };
    // The third row shows the place and form of an added line: behind the last key of [parameter],
    // before [other], with the file's LF and in UTF-16LE without a mark being added.
    const Case cases[] = {
        {"Shift-JIS",
         "; \x83\x65\x83\x58\x83\x67\r\n[parameter]\r\nmine=\x94\x7A\r\nlayout=x.hot\r\n",
         u"配列.hot",
         "; "
         "\x83\x65\x83\x58\x83\x67\r\n[parameter]\r\nmine=\x94\x7A\r\nlayout=\x94\x7A\x97\xF1."
         "hot\r\n"},
        {"UTF-16LE with a mark", "\xFF\xFE" + utf16le(u"[parameter]\r\nmine=ほたる\r\n"),
         u"std.hot", "\xFF\xFE" + utf16le(u"[parameter]\r\nmine=ほたる\r\nlayout=std.hot\r\n")},
        {"UTF-16LE without a mark", utf16le(u"[parameter]\nmine=ほたる\n[other]\n"), u"配列.hot",
         utf16le(u"[parameter]\nmine=ほたる\nlayout=配列.hot\n[other]\n")},
        {"Shift-JIS cannot hold the path", "[parameter]\r\nmine=\x94\x7A\r\nlayout=x.hot\r\n",
         u"\u00E9.hot", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        write_bytes(ini, c.file);
        load_settings(*block);
        // Must come after the load, which sets the configured path from the file. The options were
        // just loaded, so the path is the only thing that can differ in the save.
        keep_configured_layout(c.layout);
        const SaveOutcome outcome = save_settings(*block, every_key());
        if (c.expected.empty()) {
            EXPECT_EQ(outcome.result, SaveResult::failed);
            // The error names the cause, a character without a code in the file's encoding, and
            // the old file has to be there unchanged.
            EXPECT_EQ(outcome.error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
            EXPECT_EQ(read_bytes(ini), c.file);
        } else {
            EXPECT_EQ(outcome.result, SaveResult::saved);
            EXPECT_EQ(read_bytes(ini), c.expected);
        }
    }
}

constexpr char old_content[] = "[parameter]\r\nlayout=old.hot\r\n";

// A save that cannot replace the file fails, says why, and leaves the old file byte for byte. As
// root, Wine lets the read-only attribute be written over; a file held open without sharing
// and a folder in the file's place fail everywhere.
TEST_F(SettingsStoreTest, SaveThatCannotReplaceTheFileFailsAndKeepsIt) {
    enum class Obstacle { held_open, folder, read_only };
    struct Case {
        const char* name;
        Obstacle obstacle;
    };
    const Case cases[] = {
        {"held open by another program without sharing", Obstacle::held_open},
        {"a folder where the file should be", Obstacle::folder},
        {"read-only", Obstacle::read_only},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remove_settings();
        // DeleteFileW does not remove a folder, so the one from the folder case has to go
        // separately.
        RemoveDirectoryW(ini.c_str());
        // The path differs from old.hot in the file, so there is something to save. With equal
        // values the save would report `unchanged` and never meet the obstacle.
        set_defaults(u"new.hot");
        HANDLE held = INVALID_HANDLE_VALUE;
        switch (c.obstacle) {
        case Obstacle::held_open:
            write_bytes(ini, old_content);
            held = CreateFileW(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
            break;
        case Obstacle::folder:
            ASSERT_TRUE(CreateDirectoryW(ini.c_str(), nullptr));
            break;
        case Obstacle::read_only:
            write_bytes(ini, old_content);
            SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_READONLY);
            // Tries whether the attribute holds at all for this user. If the open succeeds, the
            // save could succeed too, so the case is skipped; `continue` here goes on with the
            // next case of the loop, not of the switch.
            if (HANDLE writable =
                    CreateFileW(ini.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                writable != INVALID_HANDLE_VALUE) {
                CloseHandle(writable);
                std::puts("skipped: read-only files are writable for this user (Wine as root)");
                continue;
            }
            break;
        }
        const SaveOutcome outcome = save_settings(*block, every_key());
        // Released before the content is checked: while it is held without sharing, read_bytes
        // could not open the file and would return an empty string.
        if (held != INVALID_HANDLE_VALUE) {
            CloseHandle(held);
        }
        EXPECT_EQ(outcome.result, SaveResult::failed);
        EXPECT_NE(outcome.error, static_cast<DWORD>(ERROR_SUCCESS));
        // A folder has no bytes to compare, so the check is that it is still a folder.
        if (c.obstacle == Obstacle::folder) {
            EXPECT_TRUE(GetFileAttributesW(ini.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
        } else {
            EXPECT_EQ(read_bytes(ini), old_content);
        }
        EXPECT_FALSE(exists(temporary));
        EXPECT_EQ(std::u16string(block->layout), u"new.hot") << "the block keeps the new values";
    }
    // TearDown deletes only files, and a folder left at this path would be in the way of the tests
    // that follow.
    RemoveDirectoryW(ini.c_str());
}

TEST_F(SettingsStoreTest, FailedSaveIsReportedWithThePathAndTheSystemsReason) {
    wchar_t* reason = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function stores the address of a new buffer in
    // `reason`, which explains the cast of its address. That buffer belongs to the caller and is
    // freed with LocalFree after the copy is made.
    FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, ERROR_ACCESS_DENIED, 0, reinterpret_cast<wchar_t*>(&reason), 0, nullptr);
    ASSERT_NE(reason, nullptr);
    std::wstring expected_reason(reason);
    LocalFree(reason);
    // System messages end in a line break, which the report is expected to leave out.
    while (!expected_reason.empty() && std::iswspace(expected_reason.back())) {
        expected_reason.pop_back();
    }
    struct Case {
        SaveOutcome outcome;
        std::vector<std::wstring> texts;
    };
    const Case cases[] = {
        {{SaveResult::failed, ERROR_ACCESS_DENIED},
         {L"設定を保存できませんでした。\n" + ini + L"\n\n" + expected_reason}},
        {{SaveResult::saved, ERROR_SUCCESS}, {}},
    };
    for (const Case& c : cases) {
        // A new watcher for each case, so a box from the failed save is not counted for the
        // successful one, which must show none.
        MessageBoxWatcher watcher(L"ほたる64");
        report_save_outcome(c.outcome, nullptr);
        EXPECT_EQ(watcher.texts(), c.texts);
        for (const auto& box : watcher.boxes()) {
            // One button: the message only informs and offers no choice.
            EXPECT_EQ(box.buttons, 1);
        }
    }
}

} // namespace
} // namespace hotaru
