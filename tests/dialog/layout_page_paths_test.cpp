// The browse button's two path rules: where the file dialog starts, and how a chosen file is
// shortened to a path relative to the executable's directory.
#include <gtest/gtest.h>

#include <string>

#include "dialog/layout_page_win32.h"
#include "paths/program_paths.h"

namespace {

using hotaru::initial_folder;
using hotaru::shorten_layout_path;

TEST(ShortenLayoutPath, CutsTheExecutableDirectoryInAnyLetterCaseAndNothingElse) {
    // The closing backslash belongs to the prefix. It is what keeps E:\Apps\Kana2\std.hot whole,
    // because the two paths differ where one has the backslash and the other has 2.
    const std::wstring directory = L"E:\\Apps\\Kana\\";
    struct Case {
        const wchar_t* rule;
        const wchar_t* chosen;
        const wchar_t* shown;
    };
    // Case is ignored only for the comparison, so Std.hot keeps its capital. E:\Apps\Kan has 11
    // characters against the directory's 13, so a comparison must cope with a path that ends
    // first.
    const Case cases[] = {
        {L"a file in the directory", L"E:\\Apps\\Kana\\std.hot", L"std.hot"},
        {L"a file below it", L"E:\\Apps\\Kana\\layouts\\std.hot", L"layouts\\std.hot"},
        {L"leading folders in another case", L"e:\\APPS\\kana\\layouts\\Std.hot",
         L"layouts\\Std.hot"},
        {L"a sibling folder starting with the same name", L"E:\\Apps\\Kana2\\std.hot",
         L"E:\\Apps\\Kana2\\std.hot"},
        {L"another drive", L"F:\\std.hot", L"F:\\std.hot"},
        {L"the parent folder", L"E:\\Apps\\std.hot", L"E:\\Apps\\std.hot"},
        {L"a path shorter than the directory", L"E:\\Apps\\Kan", L"E:\\Apps\\Kan"},
        {L"a Japanese folder name", L"E:\\Apps\\Kana\\配列\\親指.hot", L"配列\\親指.hot"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shorten_layout_path(c.chosen, directory), c.shown) << c.rule;
    }
}

TEST(InitialFolder, FollowsTheEditTextAndFallsBackToTheExecutableDirectory) {
    const std::wstring directory = hotaru::program_relative_path(L"");
    ASSERT_FALSE(directory.empty());
    // The parent below and the expected folders are built by counting on this closing separator.
    ASSERT_EQ(directory.back(), L'\\');
    const std::wstring parent =
        directory.substr(0, directory.find_last_of(L'\\', directory.size() - 2) + 1);
    // The texts are std::wstring because some are joined at run time from the directory.
    struct Case {
        const wchar_t* rule;
        std::wstring text;
        std::wstring folder;
    };
    // A text ending in a separator has no file name and gives the fallback, even when absolute.
    // The last text has 3 + 270 = 273 characters, past the 259 limit.
    const Case cases[] = {
        {L"an empty field", L"", directory},
        {L"a file name", L"std.hot", directory},
        {L"a relative path", L"layouts\\std.hot", directory + L"layouts\\"},
        {L"a relative path upwards", L"..\\std.hot", parent},
        {L"an absolute path, file or not", L"F:\\Layouts\\x.hot", L"F:\\Layouts\\"},
        {L"forward slashes and a dot", L"F:/Layouts/./x.hot", L"F:\\Layouts\\"},
        {L"an absolute folder ending in a separator", L"F:\\Layouts\\", directory},
        {L"a relative folder ending in a separator", L"layouts\\", directory},
        {L"a full form longer than 259 characters", L"F:\\" + std::wstring(270, L'x'), directory},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(initial_folder(c.text, directory), c.folder) << c.rule;
    }
}

} // namespace
