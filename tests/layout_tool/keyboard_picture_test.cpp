// The keyboard picture of a small layout: each key's four places hold what the key types alone,
// with the left thumb, with the right thumb and with Shift; the title names the path and group.
// The show command tells first what loading the file drops, and says so when the group asked for
// is one the file does not define.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "layout_tool/layout_tool.h"

namespace hotaru {
namespace {

// The ¥ key (key 35) and the ろ key (47) type the one code that ￥ and ＼ share.
const std::string fixture = "[シフト無し]\n"
                            "あ,い,,,,,,,,,,,￥\n"
                            "。,か,,,,,,,,,,゛\n"
                            "無\n"
                            "無,無,無,無,無,無,無,無,無,無,＼\n"
                            "[左親指シフト]\n"
                            "う,を\n"
                            "[右親指シフト]\n"
                            "え,3逃\n"
                            "[小指シフト]\n"
                            "Ａ,Ｂ\n"
                            "[3シフト無し]\n"
                            "かき\n"
                            "[ローマ字シフト無し]\n"
                            "ｋａ,ｌｔｕ,￥\n"
                            "[ローマ字左親指シフト]\n"
                            "ｒｉ\n"
                            "[ローマ字右親指シフト]\n"
                            "ｄａ\n";

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// One run of `show` on a layout file of its own; svg is empty when none was written.
struct Show {
    std::filesystem::path folder;
    std::string layout_path;
    ToolExit exit;
    std::string out;
    std::string err;
    std::string svg;

    explicit Show(const std::vector<std::string>& options, const std::string& layout = fixture) {
        folder = std::filesystem::temp_directory_path() / "hotaru_keyboard_picture";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "small.hot", std::ios::binary) << layout;
        layout_path = utf8(folder / "small.hot");
        std::vector<std::string> arguments{"show", layout_path, "--svg", utf8(folder / "out.svg")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        exit = run_layout_tool(arguments, out, err, KeyboardKind{});
        std::ifstream in(folder / "out.svg", std::ios::binary);
        svg.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~Show() { std::filesystem::remove_all(folder); }

    // The texts of one key by their class: name, alone, left, right, shift.
    std::map<std::string, std::string> key(int index) const {
        std::map<std::string, std::string> texts;
        const std::string id = "id=\"key-" + std::to_string(index) + "\"";
        const std::size_t begin = svg.find(id);
        if (begin == std::string::npos) {
            return texts;
        }
        const std::string group = svg.substr(begin, svg.find("</g>", begin) - begin);
        const std::regex text_element(R"re(<text class="(\w+)"[^>]*>([^<]*)</text>)re");
        for (std::sregex_iterator it(group.begin(), group.end(), text_element), end; it != end;
             ++it) {
            texts[(*it)[1]] = (*it)[2];
        }
        return texts;
    }
};

using Texts = std::map<std::string, std::string>;

const std::string clean_summary = "無視されるもの・切り捨てられるものはありません\n";

TEST(KeyboardPicture, EachKeyShowsItsFourShiftModes) {
    const Show picture({});
    EXPECT_EQ(picture.exit, ToolExit::clean) << picture.err;
    EXPECT_EQ(picture.out, clean_summary);
    struct Key {
        int index;
        Texts texts;
    };
    const Key keys[] = {
        {0, {{"name", "1"}, {"alone", "あ"}, {"left", "う"}, {"right", "え"}, {"shift", "Ａ"}}},
        {1, {{"name", "2"}, {"alone", "い"}, {"left", "を"}, {"right", "面3Esc"}, {"shift", "Ｂ"}}},
        {2, {{"name", "3"}}},
        {12, {{"name", "Q"}, {"alone", "。"}}},
        {13, {{"name", "W"}, {"alone", "か"}}},
        {23, {{"name", "["}, {"alone", "゛"}}},
        // ￥ and ＼ share their code: each key shows it as its own cap does.
        {35, {{"name", "¥"}, {"alone", "￥"}}},
        {47, {{"name", "ろ"}, {"alone", "＼"}}},
    };
    for (const Key& key : keys) {
        EXPECT_EQ(picture.key(key.index), key.texts) << "key " << key.index;
    }
    EXPECT_NE(picture.svg.find("<title>配列: " + picture.layout_path + "　グループ: かな</title>"),
              std::string::npos);
    // The thumb keys are marked.
    EXPECT_NE(picture.svg.find(R"(<g class="key left-thumb">)"), std::string::npos);
    EXPECT_NE(picture.svg.find(R"(<g class="key right-thumb">)"), std::string::npos);
}

// Romaji is written as the keys that type it, so the strings of the left and the right thumb
// read as two.
TEST(KeyboardPicture, RomajiAsTheKeysThatTypeIt) {
    const Show romaji({"--group", "romaji"});
    EXPECT_EQ(romaji.exit, ToolExit::clean) << romaji.err;
    EXPECT_EQ(romaji.key(0),
              (Texts{{"name", "1"}, {"alone", "ka"}, {"left", "ri"}, {"right", "da"}}));
    EXPECT_EQ(romaji.key(1), (Texts{{"name", "2"}, {"alone", "ltu"}}));
    EXPECT_EQ(romaji.key(2), (Texts{{"name", "3"}, {"alone", "\\"}}));
    EXPECT_NE(romaji.svg.find("グループ: ローマ字</title>"), std::string::npos);
}

// The shipped layout's romaji fits its keys at the natural letter spacing.
TEST(KeyboardPicture, ShippedRomajiIsNeverSqueezed) {
    std::ifstream in(std::filesystem::path(HOTARU_LAYOUTS_DIR) / "nicola.hot", std::ios::binary);
    const std::string nicola((std::istreambuf_iterator<char>(in)), {});
    const Show romaji({"--group", "romaji"}, nicola);
    EXPECT_EQ(romaji.exit, ToolExit::clean) << romaji.out << romaji.err;
    EXPECT_EQ(
        romaji.key(14),
        (Texts{{"name", "E"}, {"alone", "ta"}, {"left", "ri"}, {"right", "da"}, {"shift", "E"}}));
    EXPECT_EQ(romaji.svg.find("textLength"), std::string::npos);
}

TEST(KeyboardPicture, AFileThatDropsSomethingIsDrawnAndExitsWithOne) {
    const Show picture({}, "[シフト無し]\nあ,い\n[左親指シフド]\nう,え\n");
    EXPECT_EQ(picture.exit, ToolExit::dropped);
    EXPECT_EQ(picture.out, "1 件が無視または切り捨てられます\n（詳しくは hotaru-layout check " +
                               picture.layout_path + " で表示されます）\n");
    EXPECT_EQ(picture.err, "");
    EXPECT_EQ(picture.key(0), (Texts{{"name", "1"}, {"alone", "あ"}}));

    const Show english({"--lang", "en"}, "[シフト無し]\nあ,い\n[左親指シフド]\nう,え\n");
    EXPECT_EQ(english.out, "1 things are ignored or cut\n(hotaru-layout check " +
                               english.layout_path + " lists them)\n");
}

TEST(KeyboardPicture, AGroupTheFileDoesNotDefineIsNotDrawn) {
    const Show alphanumeric({"--group", "alnum"});
    EXPECT_EQ(alphanumeric.exit, ToolExit::dropped);
    EXPECT_EQ(alphanumeric.out, clean_summary);
    EXPECT_EQ(alphanumeric.err,
              "このファイルには [英数シフト無し] がないため、このグループは描きません\n");
    EXPECT_EQ(alphanumeric.svg, "");

    // Sections of a group without its no-shift section are never converted with.
    const Show romaji({"--group", "romaji", "--lang", "en"},
                      "[シフト無し]\nあ\n[ローマ字左親指シフト]\nａ\n");
    EXPECT_EQ(romaji.exit, ToolExit::dropped);
    EXPECT_EQ(romaji.err, "The file has no [ローマ字シフト無し], so this group is not drawn\n");
    EXPECT_EQ(romaji.svg, "");
}

TEST(KeyboardPicture, AnSvgThatCannotBeWrittenExitsWithTwo) {
    const auto folder = std::filesystem::temp_directory_path() / "hotaru_keyboard_picture_error";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "small.hot", std::ios::binary) << fixture;
    const std::string svg = utf8(folder / "no such folder" / "out.svg");
    std::string out;
    std::string err;
    const std::vector<std::string> arguments{"show", utf8(folder / "small.hot"), "--svg", svg};
    EXPECT_EQ(run_layout_tool(arguments, out, err, KeyboardKind{}), ToolExit::unreadable);
    EXPECT_EQ(err, "SVG を書き込めません: " + svg + "\n");
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace hotaru
