#include "layout_tool/keyboard_picture.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "block/output_code.h"
#include "layout_tool/cell_text.h"
#include "loader/layer_loader.h"

namespace hotaru {
namespace {

constexpr int unit = 84;     // one key unit in pixels
constexpr int gap = 4;       // between two keys
constexpr int margin = 20;   // around the picture
constexpr int rows_top = 86; // below the title lines
constexpr int row_units = 15;
constexpr int width = row_units * unit + 2 * margin;
constexpr int legend_top = rows_top + 5 * unit + 16;
constexpr int legend_height = 110;
constexpr int cut_line_height = 22; // a line of the list of items cut on their keys

// Enter spans the upper and the home row, narrower in the home row, as on a JIS keyboard.
enum class KeyRole { character, left_thumb, right_thumb, enter, other };

// One key of the picture, in key units from the row's left end.
struct KeyCap {
    double left;
    double span;
    int key; // key index of a character key, else no_key
    const char* name;
    KeyRole role;
};

constexpr KeyCap character(double left, int key, const char* name) {
    return {left, 1, key, name, KeyRole::character};
}
constexpr KeyCap other(double left, double span, const char* name, KeyRole role = KeyRole::other) {
    return {left, span, no_key, name, role};
}

constexpr int yen_key = 35;

// The JIS keyboard, row by row. Key index 35 is the ¥ key and 36 the ] key, as the key tables
// place scan codes 0x7D and 0x2B; 47 is the ろ (backslash) key beside the right Shift. The thumb
// keys are those of the shipped settings: 無変換 left, the space bar right.
constexpr KeyCap keyboard[] = {
    // number row
    other(0, 1, "半/全"),
    character(1, 0, "1"),
    character(2, 1, "2"),
    character(3, 2, "3"),
    character(4, 3, "4"),
    character(5, 4, "5"),
    character(6, 5, "6"),
    character(7, 6, "7"),
    character(8, 7, "8"),
    character(9, 8, "9"),
    character(10, 9, "0"),
    character(11, 10, "-"),
    character(12, 11, "^"),
    character(13, 35, "¥"),
    other(14, 1, "BS"),
    // upper letter row
    other(0, 1.5, "Tab"),
    character(1.5, 12, "Q"),
    character(2.5, 13, "W"),
    character(3.5, 14, "E"),
    character(4.5, 15, "R"),
    character(5.5, 16, "T"),
    character(6.5, 17, "Y"),
    character(7.5, 18, "U"),
    character(8.5, 19, "I"),
    character(9.5, 20, "O"),
    character(10.5, 21, "P"),
    character(11.5, 22, "@"),
    character(12.5, 23, "["),
    other(13.5, 1.5, "Enter", KeyRole::enter),
    // home row
    other(0, 1.75, "英数"),
    character(1.75, 24, "A"),
    character(2.75, 25, "S"),
    character(3.75, 26, "D"),
    character(4.75, 27, "F"),
    character(5.75, 28, "G"),
    character(6.75, 29, "H"),
    character(7.75, 30, "J"),
    character(8.75, 31, "K"),
    character(9.75, 32, "L"),
    character(10.75, 33, ";"),
    character(11.75, 34, ":"),
    character(12.75, 36, "]"),
    // lower row
    other(0, 2.25, "Shift"),
    character(2.25, 37, "Z"),
    character(3.25, 38, "X"),
    character(4.25, 39, "C"),
    character(5.25, 40, "V"),
    character(6.25, 41, "B"),
    character(7.25, 42, "N"),
    character(8.25, 43, "M"),
    character(9.25, 44, ","),
    character(10.25, 45, "."),
    character(11.25, 46, "/"),
    character(12.25, 47, "ろ"),
    other(13.25, 1.75, "Shift"),
    // bottom row
    other(0, 1.5, "Ctrl"),
    other(1.5, 1.25, "Win"),
    other(2.75, 1.25, "Alt"),
    other(4, 1.5, "無変換", KeyRole::left_thumb),
    other(5.5, 4, "スペース", KeyRole::right_thumb),
    other(9.5, 1.5, "変換"),
    other(11, 1.5, "カタカナ"),
    other(12.5, 1.25, "Alt"),
    other(13.75, 1.25, "Ctrl"),
};

// Which row each entry of `keyboard` is on: the rows start at these entries.
constexpr std::array<std::size_t, 5> row_starts{0, 15, 29, 42, 55};

// How far Enter's home-row part is indented from its upper part, in key units.
constexpr double enter_indent = 0.25;

int row_of(std::size_t entry) {
    int row = 0;
    while (row + 1 < static_cast<int>(row_starts.size()) && entry >= row_starts[row + 1]) {
        ++row;
    }
    return row;
}

struct Quadrant {
    const char* css_class;
    int mode_offset; // from the group's first shift mode
    bool right_half;
    bool lower_half;
};

// Upper left: left thumb; upper right: right thumb; lower left: alone; lower right: Shift.
constexpr Quadrant quadrants[] = {
    {"alone", 0, false, true},
    {"left", 1, false, false},
    {"right", 2, true, false},
    {"shift", 3, true, true},
};

constexpr const char* style = R"(
  text { font-family: 'IPAGothic', 'IPAPGothic', 'Noto Sans CJK JP', 'Yu Gothic', 'Meiryo',
         'MS Gothic', sans-serif; text-anchor: middle; }
  .title { font-size: 20px; font-weight: bold; text-anchor: start; fill: #222; }
  .note { font-size: 14px; text-anchor: start; fill: #444; }
  .key rect, .key path { fill: #fafafa; stroke: #888; stroke-width: 1.2; }
  .key.other rect, .key.other path { fill: #e6e6e6; }
  .key.left-thumb rect { fill: #d8e6fb; stroke: #1f5fbf; stroke-width: 3; }
  .key.right-thumb rect { fill: #fbdcd8; stroke: #b8322a; stroke-width: 3; }
  .name { font-size: 11px; fill: #777; }
  .other .name, .left-thumb .name, .right-thumb .name { font-size: 15px; fill: #333; }
  .alone { font-size: 22px; font-weight: bold; fill: #111; }
  .left { font-size: 17px; fill: #1f5fbf; }
  .right { font-size: 17px; fill: #b8322a; }
  .shift { font-size: 17px; fill: #2e7d32; }
)";

// Roughly how wide text is at a font size: full width for CJK, full-width forms and the
// ellipsis, which Japanese fonts draw full width; else 0.6.
double text_width(std::u16string_view text, double font_size) {
    double ems = 0;
    for (const char16_t c : text) {
        ems += c >= 0x2E80 || c == u'…' ? 1.0 : 0.6;
    }
    return ems * font_size;
}

// Font sizes a place's text may shrink to on one line, and the sizes of two lines; below that it
// is cut with an ellipsis.
constexpr double least_one_line_size = 12;
constexpr double largest_two_line_size = 12;
constexpr double least_two_line_size = 10;
constexpr double line_spacing = 1.15;

// The lines a text is set in within `room` pixels, and their font size.
struct FittedText {
    std::vector<std::u16string> lines;
    double font_size;
    bool cut; // shown only in part
};

// As many characters from `text` as fit `room` at `font_size`, with `mark` after them.
std::u16string fitting_start(std::u16string_view text, double room, double font_size,
                             std::u16string_view mark) {
    std::u16string start;
    for (const char16_t c : text) {
        std::u16string longer = start + c;
        if (text_width(longer + std::u16string(mark), font_size) > room) {
            break;
        }
        start = std::move(longer);
    }
    return start;
}

bool latin_letter(char16_t c) {
    const char16_t folded = c >= u'Ａ' && c <= u'ｚ' ? static_cast<char16_t>(c - 0xFEE0) : c;
    return (folded >= u'A' && folded <= u'Z') || (folded >= u'a' && folded <= u'z');
}

// Where a text breaks into two lines that fit `room` at `font_size`: the break with the
// narrower longer line, and one outside a run of Latin letters (a key name such as Esc, a
// romaji syllable) before one inside it. Nothing when no break fits.
std::optional<std::size_t> line_break(std::u16string_view text, double font_size, double room) {
    std::optional<std::size_t> best;
    double best_width = 0;
    bool best_inside_word = false;
    for (std::size_t at = 1; at < text.size(); ++at) {
        const double wider = std::max(text_width(text.substr(0, at), font_size),
                                      text_width(text.substr(at), font_size));
        const bool inside_word = latin_letter(text[at - 1]) && latin_letter(text[at]);
        if (wider > room) {
            continue;
        }
        if (!best || (best_inside_word && !inside_word) ||
            (inside_word == best_inside_word && wider < best_width)) {
            best = at;
            best_width = wider;
            best_inside_word = inside_word;
        }
    }
    return best;
}

// Smaller text first, then two lines, then two lines cut with an ellipsis.
FittedText fitted(std::u16string_view text, double natural_size, double room) {
    for (double size = natural_size; size >= least_one_line_size; --size) {
        if (text_width(text, size) <= room) {
            return {{std::u16string(text)}, size, false};
        }
    }
    for (double size = largest_two_line_size; size >= least_two_line_size; --size) {
        if (const std::optional<std::size_t> at = line_break(text, size, room)) {
            return {{std::u16string(text.substr(0, *at)), std::u16string(text.substr(*at))},
                    size,
                    false};
        }
    }
    const double size = least_two_line_size;
    const std::u16string line = fitting_start(text, room, size, u"");
    const std::u16string rest = fitting_start(text.substr(line.size()), room, size, u"…") + u"…";
    return {{line, rest}, size, true};
}

// <text> elements centred at x, the last line on `baseline`; the font size is given on each, as
// a style, since the class's size would win over a presentation attribute.
std::string text_elements(const char* css_class, double x, double baseline,
                          const FittedText& text) {
    std::string elements;
    const double step = text.font_size * line_spacing;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        const double y = baseline - step * static_cast<double>(text.lines.size() - 1 - i);
        elements += "<text class=\"" + std::string(css_class) + "\" x=\"" +
                    std::to_string(static_cast<int>(x)) + "\" y=\"" +
                    std::to_string(static_cast<int>(y)) +
                    "\" style=\"font-size: " + std::to_string(static_cast<int>(text.font_size)) +
                    "px\">" + xml_escaped(to_utf8(text.lines[i])) + "</text>";
    }
    return elements;
}

// An item shown only in part on its key, listed in full under the picture.
struct CutItem {
    const char* key_name;
    std::size_t quadrant;
    std::u16string text;
};

struct Words {
    const char* title;
    const char* group;
    std::array<const char*, 3> group_names;
    const char* legend;
    std::array<const char*, 2> notes;
    std::array<const char*, 4> quadrant_names; // in the order of `quadrants`
    const char* cut_items;
    const char* key;
};

constexpr Words japanese_words{
    "配列: ",
    "グループ: ",
    {"かな", "ローマ字", "英数"},
    "キーの左下: 単独　左上: 左親指シフト　右上: 右親指シフト　右下: 小指シフト（Shift）",
    {"親指キーは設定の既定のもの: 左 無変換、右 スペース（設定ダイアログで変えられます）。",
     "面n は、次の 1 打鍵を面 n の配列で打つ前置キーです。"},
    {"単独", "左親指", "右親指", "Shift"},
    "キーに収まらない項目（全体）:",
    "キー",
};

constexpr Words english_words{
    "Layout: ",
    "group: ",
    {"kana", "romaji", "alphanumeric"},
    "On each key: lower left alone, upper left left thumb, upper right right thumb, lower right "
    "Shift",
    {"Thumb keys as in the default settings: left 無変換, right space (the settings dialog "
     "changes them).",
     "面n is a prefix: the next key types with layer n."},
    {"alone", "left", "right", "Shift"},
    "Items cut on their keys, in full:",
    "key",
};

// Enter's outline: its upper-row part, and below it the narrower home-row part.
std::string enter_outline(double x, double y, double w, double h) {
    const double indent = enter_indent * unit;
    const auto point = [](double px, double py) {
        return std::to_string(static_cast<int>(px)) + "," + std::to_string(static_cast<int>(py));
    };
    return "<path d=\"M" + point(x, y) + " H" + std::to_string(static_cast<int>(x + w)) + " V" +
           std::to_string(static_cast<int>(y + unit + h)) + " H" +
           std::to_string(static_cast<int>(x + indent)) + " V" +
           std::to_string(static_cast<int>(y + h)) + " H" + std::to_string(static_cast<int>(x)) +
           " Z\"/>";
}

// Appends the key; the items it shows only in part go to `cut`, and whether it shows a layer
// reference to `shows_layer_reference`.
void append_key(std::string& svg, const LayoutBlock& block, SectionGroup group, const KeyCap& cap,
                double x, double y, std::vector<CutItem>& cut, bool& shows_layer_reference) {
    const double w = cap.span * unit - gap;
    const double h = unit - gap;
    const char* role_class = cap.role == KeyRole::character     ? "character"
                             : cap.role == KeyRole::left_thumb  ? "left-thumb"
                             : cap.role == KeyRole::right_thumb ? "right-thumb"
                                                                : "other";
    svg += "<g class=\"key " + std::string(role_class) + "\"";
    if (cap.role == KeyRole::character) {
        svg += " id=\"key-" + std::to_string(cap.key) + "\"";
    }
    svg += ">";
    if (cap.role == KeyRole::enter) {
        svg += enter_outline(x, y, w, h);
    } else {
        svg += "<rect x=\"" + std::to_string(static_cast<int>(x)) + "\" y=\"" +
               std::to_string(static_cast<int>(y)) + "\" width=\"" +
               std::to_string(static_cast<int>(w)) + "\" height=\"" +
               std::to_string(static_cast<int>(h)) + "\" rx=\"6\"/>";
    }
    if (cap.role != KeyRole::character) {
        std::string label = xml_escaped(cap.name);
        svg += "<text class=\"name\" x=\"" + std::to_string(static_cast<int>(x + w / 2)) +
               "\" y=\"" + std::to_string(static_cast<int>(y + h / 2 + 5)) + "\">" + label +
               "</text></g>\n";
        return;
    }
    svg += "<text class=\"name\" x=\"" + std::to_string(static_cast<int>(x + w / 2)) + "\" y=\"" +
           std::to_string(static_cast<int>(y + 12)) + "\">" + xml_escaped(cap.name) + "</text>";
    // Romaji as the keys it types; the ¥ key with its own sign for the code it shares with ＼.
    const AsciiForm form =
        group == SectionGroup::romaji ? AsciiForm::half_width : AsciiForm::full_width;
    const BackslashSign sign = cap.key == yen_key ? BackslashSign::yen : BackslashSign::backslash;
    const int mode0 = first_mode(group);
    for (std::size_t i = 0; i < std::size(quadrants); ++i) {
        const Quadrant& q = quadrants[i];
        const KeyEntry& entry = cell(block, 0, mode0 + q.mode_offset, cap.key);
        const std::u16string text = cell_text(entry, form, sign);
        if (text.empty()) {
            continue;
        }
        const std::span<const OutputCode> codes = valid_codes(entry);
        shows_layer_reference =
            shows_layer_reference || std::any_of(codes.begin(), codes.end(), [](OutputCode code) {
                return code_kind(code) == CodeKind::layer_reference;
            });
        const double cx = x + (q.right_half ? 3 * w / 4 : w / 4);
        const double baseline = y + (q.lower_half ? h - 8 : h / 2 + 4);
        const double font_size = q.mode_offset == 0 ? 22 : 17;
        // The two texts of a row stay a clear gap apart, so they do not read as one.
        const FittedText fitting = fitted(text, font_size, w / 2 - 8);
        if (fitting.cut) {
            cut.push_back({cap.name, i, text});
        }
        svg += text_elements(q.css_class, cx, baseline, fitting);
    }
    svg += "</g>\n";
}

} // namespace

std::optional<SectionGroup> section_group_named(std::string_view name) {
    if (name == "kana") {
        return SectionGroup::kana;
    }
    if (name == "romaji") {
        return SectionGroup::romaji;
    }
    if (name == "alnum") {
        return SectionGroup::alphanumeric;
    }
    return std::nullopt;
}

int first_mode(SectionGroup group) {
    switch (group) {
    case SectionGroup::kana:
        return 0;
    case SectionGroup::romaji:
        return 4;
    case SectionGroup::alphanumeric:
        return 8;
    }
    return 0;
}

bool group_defined(const LayoutBlock& block, SectionGroup group) {
    return block.mode_defined[mode_defined_flag[first_mode(group)]] != 0;
}

std::string keyboard_picture(const LayoutBlock& block, SectionGroup group,
                             std::string_view layout_path, Language language) {
    const Words& words = language == Language::japanese ? japanese_words : english_words;
    const int group_index = static_cast<int>(group);
    std::string keys;
    std::vector<CutItem> cut;
    bool shows_layer_reference = false;
    for (std::size_t i = 0; i < std::size(keyboard); ++i) {
        const KeyCap& cap = keyboard[i];
        append_key(keys, block, group, cap, margin + cap.left * unit, rows_top + row_of(i) * unit,
                   cut, shows_layer_reference);
    }
    const int cut_list_top = legend_top + legend_height;
    const int height =
        cut.empty() ? cut_list_top
                    : cut_list_top + cut_line_height * static_cast<int>(cut.size() + 1) + margin;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(width) + "\" height=\"" + std::to_string(height) +
                      "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
                      "\">\n<style>" + style + "</style>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    const std::string title = std::string(words.title) + std::string(layout_path) + "　" +
                              words.group + words.group_names[group_index];
    svg += "<title>" + xml_escaped(title) + "</title>\n";
    svg += "<text class=\"title\" x=\"" + std::to_string(margin) + "\" y=\"" +
           std::to_string(margin + 20) + "\">" + xml_escaped(title) + "</text>\n";
    svg += "<text class=\"note\" x=\"" + std::to_string(margin) + "\" y=\"" +
           std::to_string(margin + 46) + "\">" + xml_escaped(words.legend) + "</text>\n";
    svg += keys;
    // The legend: one key with the names of its four places, and the note on thumb keys.
    const double lx = margin;
    const double ly = legend_top;
    const double lw = 2 * unit - gap;
    const double lh = unit - gap;
    svg += "<g class=\"legend\"><rect x=\"" + std::to_string(static_cast<int>(lx)) + "\" y=\"" +
           std::to_string(static_cast<int>(ly)) + "\" width=\"" +
           std::to_string(static_cast<int>(lw)) + "\" height=\"" +
           std::to_string(static_cast<int>(lh)) + "\" rx=\"6\" fill=\"#fafafa\" stroke=\"#888\"/>";
    for (std::size_t i = 0; i < std::size(quadrants); ++i) {
        const Quadrant& q = quadrants[i];
        const double cx = lx + (q.right_half ? 3 * lw / 4 : lw / 4);
        const double baseline = ly + (q.lower_half ? lh - 10 : lh / 2 - 6);
        svg += "<text class=\"" + std::string(q.css_class) + "\" x=\"" +
               std::to_string(static_cast<int>(cx)) + "\" y=\"" +
               std::to_string(static_cast<int>(baseline)) + "\">" + words.quadrant_names[i] +
               "</text>";
    }
    svg += "</g>\n";
    // The note on layer prefixes only where the picture shows one.
    const std::size_t notes = shows_layer_reference ? words.notes.size() : 1;
    for (std::size_t i = 0; i < notes; ++i) {
        svg += "<text class=\"note\" x=\"" + std::to_string(static_cast<int>(lx + lw + 16)) +
               "\" y=\"" + std::to_string(static_cast<int>(ly + 30 + 24 * static_cast<double>(i))) +
               "\">" + xml_escaped(words.notes[i]) + "</text>\n";
    }
    if (!cut.empty()) {
        std::string list = "<g class=\"cut-items\"><text class=\"note\" x=\"" +
                           std::to_string(margin) + "\" y=\"" +
                           std::to_string(cut_list_top + cut_line_height) + "\">" +
                           xml_escaped(words.cut_items) + "</text>";
        for (std::size_t i = 0; i < cut.size(); ++i) {
            const std::string line = std::string(words.key) + " " + cut[i].key_name + " " +
                                     words.quadrant_names[cut[i].quadrant] + ": " +
                                     to_utf8(cut[i].text);
            list += "<text class=\"note\" x=\"" + std::to_string(margin + 16) + "\" y=\"" +
                    std::to_string(cut_list_top + cut_line_height * static_cast<int>(i + 2)) +
                    "\">" + xml_escaped(line) + "</text>";
        }
        svg += list + "</g>\n";
    }
    return svg + "</svg>\n";
}

} // namespace hotaru
