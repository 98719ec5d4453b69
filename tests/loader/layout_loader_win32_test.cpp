// The layout file loader on the platform: path resolution against the executable's directory,
// the existence test, the results and their two messages, and what the block holds afterwards.
#include "loader/layout_loader.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "block/wide_text.h"
#include "loader/section_parser.h"
#include "paths/program_paths.h"
#include "tests/loader/message_box_watcher_win32.h"

namespace hotaru {
namespace {

using test_support::MessageBoxWatcher;

constexpr wchar_t missing_file[] = L"配列定義ファイルがありません";
constexpr wchar_t name_too_long[] = L"配列定義ファイル名が長すぎます";

// One kana section: "あ" on key 0.
constexpr char small_layout[] = "[シフト無し]\r\nあ,\r\n";

void write_file(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create the fixture";
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Removes a folder and everything below it; the deep folders of the long-path cases included.
void remove_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_tree(folder + name + L"\\");
            } else {
                DeleteFileW((folder + name).c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

bool opens_unshared(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

class LayoutLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        executable_directory = program_relative_path(L"");
        ASSERT_FALSE(executable_directory.empty());
        scratch = executable_directory + L"loader_scratch\\";
        remove_tree(scratch);
        CreateDirectoryW(scratch.c_str(), nullptr);
        block = std::make_unique<LayoutBlock>();
        fill_scan_to_key(*block);
        GetCurrentDirectoryW(MAX_PATH, previous_directory);
    }
    void TearDown() override {
        SetCurrentDirectoryW(previous_directory);
        remove_tree(scratch);
    }

    // An existing small layout at an absolute path of exactly `length` characters below the
    // scratch folder, built from folders of `letter`s.
    std::wstring layout_with_path_length(std::size_t length, wchar_t letter) {
        std::wstring path = scratch;
        while (length - path.size() > 120) {
            path.append(99, letter).append(L"\\");
            CreateDirectoryW(path.c_str(), nullptr);
        }
        path.append(length - path.size() - 4, letter).append(L".hot");
        write_file(path, small_layout);
        return path;
    }

    std::u16string layout_field() const { return std::u16string(block->layout); }

    std::wstring executable_directory;
    std::wstring scratch;
    std::unique_ptr<LayoutBlock> block;
    wchar_t previous_directory[MAX_PATH] = {};
};

TEST_F(LayoutLoaderTest, FileThatCannotBeLoadedLeavesTheBlockAsItWas) {
    write_file(scratch + L"good.hot", "[シフト無し]\r\nあ,い,2う\r\n[2右親指シフト]\r\nか,\r\n");
    CreateDirectoryW((scratch + L"folder.hot").c_str(), nullptr);
    write_file(scratch + L"sectionless.hot", "[メモ]\r\nあ,\r\n[シフト無]\r\nい,\r\n");
    write_file(scratch + L"empty.hot", "");
    write_file(scratch + L"absent_sections.hot", "[シフト無し]\r\nあ\r\nい,う\r\n[小指シフト]\r\n");
    // A UTF-8 file whose one stray byte sits in a row: no section is left under Shift-JIS.
    write_file(scratch + L"stray_in_a_row.hot", "[シフト無し]\r\nあ,\xE9\r\n");
    HANDLE held = CreateFileW((scratch + L"held.hot").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    struct Case {
        const char* rule;
        std::wstring path;
        LoadResult result;
        std::wstring file;
    };
    const Case cases[] = {
        {"missing file", scratch + L"missing.hot", LoadResult::missing_file,
         scratch + L"missing.hot"},
        {"missing relative file", L"loader_scratch\\missing.hot", LoadResult::missing_file,
         scratch + L"missing.hot"},
        {"empty path names the executable's directory", L"", LoadResult::missing_file,
         executable_directory},
        {"a directory", scratch + L"folder.hot", LoadResult::missing_file, scratch + L"folder.hot"},
        {"held by another program without sharing", scratch + L"held.hot",
         LoadResult::unreadable_file, scratch + L"held.hot"},
        {"none of the sections the loader reads", scratch + L"sectionless.hot",
         LoadResult::no_sections, scratch + L"sectionless.hot"},
        {"an empty file", scratch + L"empty.hot", LoadResult::empty_file, scratch + L"empty.hot"},
        {"only sections that count as absent", scratch + L"absent_sections.hot",
         LoadResult::no_sections, scratch + L"absent_sections.hot"},
        {"a stray byte in a row", scratch + L"stray_in_a_row.hot", LoadResult::no_sections,
         scratch + L"stray_in_a_row.hot"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load_layout_file(to_utf16(scratch + L"good.hot"), *block).result,
                  LoadResult::loaded);
        ASSERT_EQ(cell(*block, 2, 2, 0).count, 1u) << "the previous layout is loaded";
        auto before = std::make_unique<LayoutBlock>(*block);

        const LoadOutcome outcome = load_layout_file(to_utf16(c.path), *block);
        EXPECT_EQ(outcome.result, c.result) << c.rule;
        EXPECT_EQ(outcome.file, c.file) << c.rule;
        EXPECT_EQ(layout_field(), to_utf16(scratch + L"good.hot")) << c.rule << ": the path stays";
        EXPECT_EQ(std::memcmp(before.get(), block.get(), sizeof(LayoutBlock)), 0)
            << c.rule << ": the tables, flags and working fields stay";
    }
    CloseHandle(held);
}

// An editor may keep the file open while the user tries it: the file is read whenever the holder
// lets others read it; otherwise it is there but cannot be read, and nothing changes.
TEST_F(LayoutLoaderTest, FileHeldOpenByAnotherProgram) {
    const std::wstring path = scratch + L"held.hot";
    write_file(path, small_layout);
    struct Case {
        const char* holder;
        DWORD sharing;
        LoadResult result;
        std::uint32_t codes_on_key_0;
        DWORD error;
    };
    const Case cases[] = {
        {"shares everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
         LoadResult::loaded, 1, ERROR_SUCCESS},
        {"shares reading", FILE_SHARE_READ, LoadResult::loaded, 1, ERROR_SUCCESS},
        {"shares reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, LoadResult::loaded, 1,
         ERROR_SUCCESS},
        {"shares nothing: there, but unreadable", 0, LoadResult::unreadable_file, 7,
         ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        cell(*block, 0, 0, 0).count = 7;
        block->layout[0] = 0;
        HANDLE held =
            CreateFileW(path.c_str(), GENERIC_READ, c.sharing, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.holder;
        const LoadOutcome outcome = load_layout_file(to_utf16(path), *block);
        CloseHandle(held);
        EXPECT_EQ(outcome.result, c.result) << c.holder;
        EXPECT_EQ(outcome.error, c.error) << c.holder;
        EXPECT_EQ(layout_field(), c.result == LoadResult::loaded ? to_utf16(path) : u"")
            << c.holder;
        EXPECT_EQ(cell(*block, 0, 0, 0).count, c.codes_on_key_0) << c.holder;
    }
}

// Bytes an editor left in a UTF-8 file where the loader does not look: the file still loads as
// UTF-8.
TEST_F(LayoutLoaderTest, StrayByteInACommentKeepsTheFileUtf8) {
    write_file(scratch + L"stray.hot", "; caf\xE9\r\n[シフト無し]\r\n; \xE9t\xE9\r\nあ,い\r\n");
    const LoadOutcome outcome = load_layout_file(to_utf16(scratch + L"stray.hot"), *block);
    EXPECT_EQ(outcome.result, LoadResult::loaded);
    ASSERT_EQ(cell(*block, 0, 0, 1).count, 1u);
    EXPECT_EQ(cell(*block, 0, 0, 1).codes[0], 0x12) << "い";
}

// The failures as the user sees them: the loader's caption, one OK button, the file named,
// owned by the window the caller names (the settings dialog) or by none.
TEST_F(LayoutLoaderTest, ReportShowsTheFailureModalToTheGivenOwner) {
    // Shown, as the settings dialog that owns the box in the program is.
    HWND owner = CreateWindowW(L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                               100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    const std::wstring file = L"C:\\配列\\nicola2.hot";
    const std::wstring sharing_reason = [] {
        wchar_t* text = nullptr;
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                           FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, ERROR_SHARING_VIOLATION, 0, reinterpret_cast<wchar_t*>(&text), 0,
                       nullptr);
        std::wstring reason = text != nullptr ? text : L"";
        LocalFree(text);
        while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r')) {
            reason.pop_back();
        }
        return reason;
    }();
    struct Case {
        LoadOutcome outcome;
        HWND owner;
        std::vector<std::wstring> texts;
    };
    const Case cases[] = {
        {{LoadResult::missing_file, file, ERROR_FILE_NOT_FOUND},
         nullptr,
         {std::wstring(missing_file) + L"\n" + file}},
        {{LoadResult::unreadable_file, file, ERROR_SHARING_VIOLATION},
         nullptr,
         {L"配列定義ファイルを読み込めません\n" + file + L"\n\n" + sharing_reason}},
        {{LoadResult::no_sections, file, ERROR_SUCCESS},
         nullptr,
         {L"配列定義ファイルに配列がありません\n" + file +
          L"\n\n[シフト無し] などのセクションが見つかりませんでした。"
          L"文字コードは UTF-8、UTF-16（BOM 付き）、シフト JIS のどれかで保存してください。"}},
        {{LoadResult::empty_file, file, ERROR_SUCCESS},
         nullptr,
         {L"配列定義ファイルが空です\n" + file}},
        {{LoadResult::name_too_long, file, ERROR_SUCCESS}, nullptr, {name_too_long}},
        {{LoadResult::missing_file, file, ERROR_FILE_NOT_FOUND},
         owner,
         {std::wstring(missing_file) + L"\n" + file}},
        {{LoadResult::loaded, file, ERROR_SUCCESS}, nullptr, {}},
    };
    for (const Case& c : cases) {
        MessageBoxWatcher watcher;
        report_load_outcome(c.outcome, c.owner);
        EXPECT_EQ(watcher.texts(), c.texts);
        for (const auto& box : watcher.boxes()) {
            EXPECT_EQ(box.buttons, 1);
            EXPECT_EQ(box.owned, c.owner != nullptr);
        }
    }
    DestroyWindow(owner);
}

TEST_F(LayoutLoaderTest, RelativePathIsTakenFromTheExecutablesDirectory) {
    std::filesystem::create_directories(scratch + L"layouts");
    write_file(scratch + L"layouts\\std.hot", small_layout);
    // A current directory elsewhere, holding a different file of the same relative name.
    const std::wstring elsewhere = scratch + L"elsewhere\\";
    std::filesystem::create_directories(elsewhere + L"loader_scratch\\layouts");
    write_file(elsewhere + L"loader_scratch\\layouts\\std.hot", "[シフト無し]\r\nい,う\r\n");
    ASSERT_TRUE(SetCurrentDirectoryW(elsewhere.c_str()));

    EXPECT_EQ(load_layout_file(u"loader_scratch\\layouts\\std.hot", *block).result,
              LoadResult::loaded);
    EXPECT_EQ(layout_field(), u"loader_scratch\\layouts\\std.hot") << "kept relative";
    EXPECT_EQ(cell(*block, 0, 0, 0).count, 1u);
    EXPECT_EQ(cell(*block, 0, 0, 1).count, 0u) << "read from the executable's directory";
}

TEST_F(LayoutLoaderTest, AbsolutePathIsUsedAndStoredUnchanged) {
    write_file(scratch + L"std.hot", small_layout);
    const std::wstring path = scratch + L"std.hot";
    EXPECT_EQ(load_layout_file(to_utf16(path), *block).result, LoadResult::loaded);
    EXPECT_EQ(layout_field(), to_utf16(path));
    EXPECT_EQ(cell(*block, 0, 0, 0).count, 1u);
    EXPECT_EQ(block->mode_defined[0], 1);
}

TEST_F(LayoutLoaderTest, PathLengthDecidesWhetherLayoutIsStored) {
    struct Case {
        std::size_t length;
        wchar_t letter;
    };
    for (const Case& c : {Case{259, L'a'}, Case{260, L'b'}, Case{300, L'c'}}) {
        const std::wstring path = layout_with_path_length(c.length, c.letter);
        ASSERT_EQ(path.size(), c.length);
        std::memset(block->layout, 0, sizeof block->layout);
        cell(*block, 0, 0, 0).count = 0;
        const LoadResult result = load_layout_file(to_utf16(path), *block).result;
        if (c.length < 260) {
            EXPECT_EQ(result, LoadResult::loaded) << c.length;
            EXPECT_EQ(layout_field(), to_utf16(path)) << c.length;
            EXPECT_EQ(cell(*block, 0, 0, 0).count, 1u) << c.length;
        } else if (opens_unshared(path)) {
            // The platform opens paths this long: loaded, then rejected by name.
            EXPECT_EQ(result, LoadResult::name_too_long) << c.length;
            EXPECT_EQ(layout_field(), u"") << c.length;
            EXPECT_EQ(cell(*block, 0, 0, 0).count, 1u) << c.length << ": the new tables stay";
        } else {
            EXPECT_EQ(result, LoadResult::missing_file) << c.length;
            EXPECT_EQ(layout_field(), u"") << c.length << ": as before the load";
        }
    }
}

TEST_F(LayoutLoaderTest, LargeFileLoads) {
    // Ten megabytes of comment lines before the section.
    std::string text;
    const std::string comment = "; " + std::string(97, 'x') + "\r\n";
    while (text.size() < 10 * 1024 * 1024) {
        text += comment;
    }
    text += small_layout;
    write_file(scratch + L"large.hot", text);
    EXPECT_EQ(load_layout_file(to_utf16(scratch + L"large.hot"), *block).result,
              LoadResult::loaded);
    EXPECT_EQ(cell(*block, 0, 0, 0).count, 1u);
}

// Loads into one block keep track of the layers they filled; a block the loader has not loaded
// into yet has every layer cleared by its first load.
TEST_F(LayoutLoaderTest, LoadsClearWhatEarlierLoadsFilled) {
    write_file(scratch + L"three.hot", "[シフト無し]\r\n3あ,\r\n[3シフト無し]\r\nい,\r\n");
    write_file(scratch + L"one.hot", small_layout);
    MessageBoxWatcher watcher;
    load_layout_file(to_utf16(scratch + L"three.hot"), *block);
    ASSERT_EQ(cell(*block, 3, 0, 0).count, 1u);
    load_layout_file(to_utf16(scratch + L"one.hot"), *block);
    EXPECT_EQ(cell(*block, 3, 0, 0).count, 0u);
    EXPECT_EQ(cell(*block, 0, 0, 0).count, 1u);

    auto adopted = std::make_unique<LayoutBlock>();
    fill_scan_to_key(*adopted);
    for (auto& layer : adopted->entries) {
        for (auto& mode : layer) {
            mode[7].count = 2;
        }
    }
    load_layout_file(to_utf16(scratch + L"one.hot"), *adopted);
    for (int layer = 0; layer < layer_count; ++layer) {
        for (int mode = 0; mode < mode_count; ++mode) {
            ASSERT_EQ(cell(*adopted, layer, mode, 7).count, 0u) << "layer " << layer;
        }
    }
    EXPECT_TRUE(watcher.texts().empty());
}

// A UTF-8 file without byte-order mark, longer than the part that is read, cut inside a kana:
// still read as UTF-8, so the section before the cut loads.
TEST_F(LayoutLoaderTest, FileCutInsideACharacterStaysUtf8) {
    constexpr std::size_t read_bytes = 32 * 1024 * 1024;
    std::string text = small_layout;
    text += "; ";
    // Kana of three bytes each from where the cut then falls after the first byte of one.
    while ((read_bytes - text.size()) % 3 != 1) {
        text += 'x';
    }
    while (text.size() < read_bytes + 3) {
        text += "あ";
    }
    text += "\r\n";
    write_file(scratch + L"cut.hot", text);
    MessageBoxWatcher watcher;
    load_layout_file(to_utf16(scratch + L"cut.hot"), *block);
    EXPECT_TRUE(watcher.texts().empty());
    const KeyEntry& entry = cell(*block, 0, 0, 0);
    ASSERT_EQ(entry.count, 1u);
    EXPECT_EQ(entry.codes[0], 0x11) << "あ";
}

} // namespace
} // namespace hotaru
