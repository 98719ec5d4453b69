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
#include "settings/program_paths.h"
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

TEST_F(LayoutLoaderTest, FileThatDoesNotOpenLeavesTheTablesAndClearsLayout) {
    write_file(scratch + L"good.hot", "[シフト無し]\r\nあ,い,2う\r\n[2右親指シフト]\r\nか,\r\n");
    CreateDirectoryW((scratch + L"folder.hot").c_str(), nullptr);

    struct Case {
        const char* rule;
        std::wstring path;
    };
    const Case cases[] = {
        {"missing file", scratch + L"missing.hot"},
        {"missing relative file", L"loader_scratch\\missing.hot"},
        {"empty path names the executable's directory", L""},
        {"a directory", scratch + L"folder.hot"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load_layout_file(to_utf16(scratch + L"good.hot"), *block), LoadResult::loaded);
        ASSERT_EQ(cell(*block, 2, 2, 0).count, 1u) << "the previous layout is loaded";
        const std::int32_t highest_before = highest_layer;
        auto before = std::make_unique<LayoutBlock>(*block);
        before->layout[0] = 0;

        EXPECT_EQ(load_layout_file(to_utf16(c.path), *block), LoadResult::missing_file) << c.rule;
        EXPECT_EQ(layout_field(), u"") << c.rule;
        EXPECT_EQ(std::memcmp(before.get(), block.get(), sizeof(LayoutBlock)), 0)
            << c.rule << ": the tables, flags and working fields stay";
        EXPECT_EQ(highest_layer, highest_before) << c.rule;
    }
}

// An editor may keep the file open while the user tries it: the file is there, and it is read
// whenever the holder lets others read it.
TEST_F(LayoutLoaderTest, FileHeldOpenByAnotherProgramIsPresent) {
    const std::wstring path = scratch + L"held.hot";
    write_file(path, small_layout);
    struct Case {
        const char* holder;
        DWORD sharing;
        std::uint32_t codes_on_key_0;
    };
    const Case cases[] = {
        {"shares everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 1},
        {"shares reading", FILE_SHARE_READ, 1},
        {"shares reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, 1},
        {"shares nothing: present, nothing to read", 0, 0},
    };
    for (const Case& c : cases) {
        cell(*block, 0, 0, 0).count = 7;
        HANDLE held =
            CreateFileW(path.c_str(), GENERIC_READ, c.sharing, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.holder;
        EXPECT_EQ(load_layout_file(to_utf16(path), *block), LoadResult::loaded) << c.holder;
        CloseHandle(held);
        EXPECT_EQ(layout_field(), to_utf16(path)) << c.holder;
        EXPECT_EQ(cell(*block, 0, 0, 0).count, c.codes_on_key_0) << c.holder;
    }
}

// Both failures as the user sees them: the loader's caption, one OK button, owned by the window
// the caller names (the settings dialog) or by none.
TEST_F(LayoutLoaderTest, ReportShowsTheFailureModalToTheGivenOwner) {
    // Shown, as the settings dialog that owns the box in the program is.
    HWND owner = CreateWindowW(L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                               100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    struct Case {
        LoadResult result;
        HWND owner;
        std::vector<std::wstring> texts;
    };
    const Case cases[] = {
        {LoadResult::missing_file, nullptr, {missing_file}},
        {LoadResult::name_too_long, nullptr, {name_too_long}},
        {LoadResult::missing_file, owner, {missing_file}},
        {LoadResult::loaded, nullptr, {}},
    };
    for (const Case& c : cases) {
        MessageBoxWatcher watcher;
        report_load_result(c.result, c.owner);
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

    EXPECT_EQ(load_layout_file(u"loader_scratch\\layouts\\std.hot", *block), LoadResult::loaded);
    EXPECT_EQ(layout_field(), u"loader_scratch\\layouts\\std.hot") << "kept relative";
    EXPECT_EQ(cell(*block, 0, 0, 0).count, 1u);
    EXPECT_EQ(cell(*block, 0, 0, 1).count, 0u) << "read from the executable's directory";
}

TEST_F(LayoutLoaderTest, AbsolutePathIsUsedAndStoredUnchanged) {
    write_file(scratch + L"std.hot", small_layout);
    const std::wstring path = scratch + L"std.hot";
    EXPECT_EQ(load_layout_file(to_utf16(path), *block), LoadResult::loaded);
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
        const LoadResult result = load_layout_file(to_utf16(path), *block);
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
            EXPECT_EQ(layout_field(), u"") << c.length;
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
    EXPECT_EQ(load_layout_file(to_utf16(scratch + L"large.hot"), *block), LoadResult::loaded);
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
