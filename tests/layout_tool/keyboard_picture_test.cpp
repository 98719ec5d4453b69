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

using namespace std::string_literals;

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
            texts[(*it)[1]] += (*it)[2]; // the lines of a text of two, joined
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
    // The backslash keeps the form it has in the kana picture: Japanese fonts draw U+005C as ¥.
    EXPECT_EQ(romaji.key(2), (Texts{{"name", "3"}, {"alone", "＼"}}));
    EXPECT_NE(romaji.svg.find("グループ: ローマ字</title>"), std::string::npos);
}

// The shipped layout fits its keys whole, kana and romaji, and has no layer prefixes to explain.
TEST(KeyboardPicture, ShippedLayoutIsNeverCut) {
    std::ifstream in(std::filesystem::path(HOTARU_LAYOUTS_DIR) / "nicola.hot", std::ios::binary);
    const std::string nicola((std::istreambuf_iterator<char>(in)), {});
    const Show romaji({"--group", "romaji"}, nicola);
    EXPECT_EQ(romaji.exit, ToolExit::clean) << romaji.out << romaji.err;
    EXPECT_EQ(
        romaji.key(14),
        (Texts{{"name", "E"}, {"alone", "ta"}, {"left", "ri"}, {"right", "da"}, {"shift", "E"}}));
    const Show kana({}, nicola);
    for (const Show* picture : {&romaji, &kana}) {
        EXPECT_EQ(picture->svg.find("cut-items"), std::string::npos);
        EXPECT_EQ(picture->svg.find("面n"), std::string::npos);
    }
    // The ろ key shows the backslash alike in both groups.
    EXPECT_EQ(kana.key(47).at("alone"), "＼");
    EXPECT_EQ(romaji.key(47).at("alone"), "＼");
}

// Test-side width of text: a full em for CJK, full-width forms and the ellipsis, 0.6 for the rest.
double measured_width(const std::string& utf8, double font_size) {
    double ems = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ems += length >= 3 ? 1.0 : 0.6;
        i += length;
    }
    return ems * font_size;
}

// Every item's text lies inside its key's box, in the half of its place; what cannot fit whole
// is cut with an ellipsis and listed under the picture in full; no key is blank.
TEST(KeyboardPicture, EveryItemFitsItsKey) {
    std::string fifty;
    for (int i = 0; i < 50; ++i) {
        fifty += "あいうえおかきくけこ"s.substr(static_cast<std::size_t>(i % 10) * 3, 3);
    }
    const std::string layout = "[シフト無し]\n"
                               "ありがとう,ございます,か,よろしくね," +
                               fifty +
                               "\n"
                               "[左親指シフト]\n"
                               "おはようございます,ぁ\n"
                               "[右親指シフト]\n"
                               "ｇｏｏｄｍｏｒｎｉｎｇ,い\n"
                               "[小指シフト]\n"
                               "Ａ,ＢＢＢＢＢＢＢＢ\n";
    const Show picture({}, layout);
    ASSERT_EQ(picture.exit, ToolExit::clean) << picture.out;
    const std::regex key_group(
        R"re(<g class="key character" id="key-(\d+)"><rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)"[^>]*/>(.*?)</g>)re");
    const std::regex place_text(
        R"re(<text class="(alone|left|right|shift)" x="(\d+)" y="(\d+)" style="font-size: (\d+)px">([^<]*)</text>)re");
    int texts = 0;
    for (std::sregex_iterator key(picture.svg.begin(), picture.svg.end(), key_group), end;
         key != end; ++key) {
        const double left = std::stod((*key)[2]);
        const double top = std::stod((*key)[3]);
        const double width = std::stod((*key)[4]);
        const double height = std::stod((*key)[5]);
        const std::string inside = (*key)[6];
        for (std::sregex_iterator text(inside.begin(), inside.end(), place_text); text != end;
             ++text) {
            SCOPED_TRACE("key " + std::string((*key)[1]) + ": " + std::string((*text)[5]));
            const std::string place = (*text)[1];
            const double x = std::stod((*text)[2]);
            const double y = std::stod((*text)[3]);
            const double size = std::stod((*text)[4]);
            const double half = measured_width((*text)[5], size) / 2;
            const bool right_half = place == "right" || place == "shift";
            EXPECT_GE(x - half, right_half ? left + width / 2 : left);
            EXPECT_LE(x + half, right_half ? left + width : left + width / 2);
            EXPECT_GE(y - size, top);
            EXPECT_LE(y, top + height);
            EXPECT_GE(size, 10) << "legible";
            ++texts;
        }
    }
    EXPECT_GE(texts, 14);
    // The 50 characters end in an ellipsis on the key and stand in full under the picture.
    EXPECT_NE(picture.svg.find("…</text>"), std::string::npos);
    EXPECT_NE(picture.svg.find("キー 5 単独: " + fifty + "</text>"), std::string::npos);
    EXPECT_EQ(picture.svg.find("キー 1 単独:"), std::string::npos)
        << "ありがとう fits on two lines";
    // Every key has a label or a text: no blank keys.
    const std::regex any_key(R"re(<g class="key[^"]*"[^>]*>(.*?)</g>)re");
    for (std::sregex_iterator key(picture.svg.begin(), picture.svg.end(), any_key), end; key != end;
         ++key) {
        EXPECT_NE(std::string((*key)[1]).find("<text"), std::string::npos) << (*key)[0];
    }
    // No layer prefix here, so no note on them; the fixture with one has it.
    EXPECT_EQ(picture.svg.find("面n"), std::string::npos);
    const Show with_prefix({});
    EXPECT_NE(with_prefix.svg.find("面n は"), std::string::npos);
    // Two lines break outside a key name: 面3 over Esc.
    EXPECT_NE(with_prefix.svg.find(">面3</text><text class=\"right\""), std::string::npos);
    EXPECT_NE(with_prefix.svg.find(">Esc</text>"), std::string::npos);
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
