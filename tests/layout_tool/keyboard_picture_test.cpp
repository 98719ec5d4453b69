// The keyboard picture of a small layout: each key's four places hold what the key types alone,
// with the left thumb, with the right thumb and with Shift; the title names the path and group.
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

constexpr const char* fixture = "[シフト無し]\n"
                                "あ,い\n"
                                "。,か,,,,,,,,,,゛\n"
                                "[左親指シフト]\n"
                                "う,を\n"
                                "[右親指シフト]\n"
                                "え,3逃\n"
                                "[小指シフト]\n"
                                "Ａ,Ｂ\n"
                                "[3シフト無し]\n"
                                "かき\n"
                                "[ローマ字シフト無し]\n"
                                "ｋａ,ｌｔｕ\n";

struct Picture {
    std::filesystem::path folder;
    std::string svg;
    std::string layout_path;

    explicit Picture(const std::vector<std::string>& options) {
        folder = std::filesystem::temp_directory_path() / "hotaru_keyboard_picture";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const auto layout = folder / "small.hot";
        std::ofstream(layout, std::ios::binary) << fixture;
        layout_path = utf8(layout);
        std::vector<std::string> arguments{"show", layout_path, "--svg", utf8(folder / "out.svg")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::string out;
        std::string err;
        EXPECT_EQ(run_layout_tool(arguments, out, err, KeyboardKind{}), ToolExit::clean) << err;
        std::ifstream in(folder / "out.svg", std::ios::binary);
        svg.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~Picture() { std::filesystem::remove_all(folder); }

    static std::string utf8(const std::filesystem::path& path) {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }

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

TEST(KeyboardPicture, EachKeyShowsItsFourShiftModes) {
    const Picture picture({});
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

TEST(KeyboardPicture, AGroupOfItsOwn) {
    const Picture romaji({"--group", "romaji"});
    EXPECT_EQ(romaji.key(0), (Texts{{"name", "1"}, {"alone", "ｋａ"}}));
    EXPECT_EQ(romaji.key(1), (Texts{{"name", "2"}, {"alone", "ｌｔｕ"}}));
    EXPECT_NE(romaji.svg.find("グループ: ローマ字</title>"), std::string::npos);

    const Picture alphanumeric({"--group", "alnum", "--lang", "en"});
    EXPECT_EQ(alphanumeric.key(0), (Texts{{"name", "1"}}));
    EXPECT_NE(alphanumeric.svg.find("group: alphanumeric (this group has no no-shift section)"),
              std::string::npos);
}

TEST(KeyboardPicture, AnSvgThatCannotBeWrittenExitsWithTwo) {
    const auto folder = std::filesystem::temp_directory_path() / "hotaru_keyboard_picture_error";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "small.hot", std::ios::binary) << fixture;
    const std::string svg = Picture::utf8(folder / "no such folder" / "out.svg");
    std::string out;
    std::string err;
    const std::vector<std::string> arguments{"show", Picture::utf8(folder / "small.hot"), "--svg",
                                             svg};
    EXPECT_EQ(run_layout_tool(arguments, out, err, KeyboardKind{}), ToolExit::unreadable);
    EXPECT_EQ(err, "SVG を書き込めません: " + svg + "\n");
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace hotaru
