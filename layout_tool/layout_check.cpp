#include "layout_tool/layout_check.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "block/layout_block.h"
#include "loader/layer_loader.h"
#include "loader/load_report.h"
#include "loader/section_parser.h"
#include "loader/section_reader.h"

namespace hotaru {
namespace {

// Positions of a keyboard row; a finding at an item without a key counts row * this + position.
constexpr int positions_per_row = static_cast<int>(std::tuple_size_v<RowTable::value_type>);

// The words of the report, in both languages. {0} and {1} stand for the values given.
struct Words {
    std::string_view line; // "{0}行: " / "line {0}: "
    std::string_view open; // around quoted text
    std::string_view close;
    // UTF-16LE, UTF-16BE, UTF-8 with and without a byte-order mark, Shift-JIS
    std::array<std::string_view, 5> encodings;
    std::string_view file_cut;
    std::string_view encoding;
    std::string_view empty_file;
    std::string_view no_header;
    std::string_view nothing_read;
    std::string_view before_first_header;
    std::string_view not_a_mode_section;
    std::string_view did_you_mean;
    std::string_view repeated_section;
    std::string_view single_character_first_line;
    std::string_view section_cut;
    std::string_view beyond_last_row;
    std::string_view item_on_next_row;
    std::string_view trailing_comma;
    std::string_view item_without_key;
    std::string_view no_code;
    std::string_view codes_cut;
    std::string_view number_beyond_layers;
    std::string_view reference_without_sections;
    std::string_view layer_unreferenced_read;
    std::string_view layer_unreferenced_unread;
    std::string_view shared_key;
    std::string_view few_rows;
    std::string_view utf16_without_bom_le;
    std::string_view utf16_without_bom_be;
    std::string_view resave_with_bom;
    std::string_view not_text;
    // why a file is not text
    std::string_view nul_bytes;
    std::string_view control_characters;
    std::string_view no_line_end;
    std::string_view clean;
    std::string_view findings;
};

constexpr Words japanese{
    "{0}行: ",
    "「",
    "」",
    {"UTF-16LE（BOM 付き）", "UTF-16BE（BOM 付き）", "UTF-8（BOM 付き）", "UTF-8（BOM なし）",
     "シフト JIS"},
    "ファイルが 32 MiB を超えるため、その先は読み込まれません",
    "文字コード: {0}",
    "ファイルが空です。何も変換されません",
    "セクション見出し（[シフト無し] など）が一つもありません。何も変換されません",
    "読み込まれるセクションが一つもありません。何も変換されません",
    "最初のセクション見出しより前の行は読み込まれません: {0}",
    "[{0}] はシフトの種類のセクションではないため読み込まれません",
    "（[{0}] のことですか?）",
    "[{0}] は {1}行にもあるため、こちらは読み込まれません",
    "[{0}] の最初の行が 1 文字{1}だけなので、このセクション全体が読み込まれません",
    "[{0}] は 4096 文字を超えるため、ここから先が切り捨てられます: {1}",
    "4 段目より後は読み込まれません: {0}",
    "1 行に 13 を超える項目があり、{0}から次の段に入ります",
    "13 項目の後のカンマで空の項目ができ、次の行が 1 段下にずれます",
    "{0}の位置（{1}）にはキーがないため、入力されません",
    "{0}には出力コードがないため、何も入力されません",
    "キーのコードが 50 を超えるため、{0}が切り捨てられます",
    "{0}は 50 を超えるため面の番号にならず、無視されます",
    "{0}は面 {1} を指しますが、面 {1} のセクションがありません",
    "面 {0} のセクションがありますが、どこからも参照されていません（打つことができません）",
    "面 {0} のセクションがありますが、どこからも参照されていないため読み込まれません",
    "{0}（{1}）は {2}行の{3}（{4}）と同じキーに入るため、このキーは{3}に続けて{0}も打ちます",
    "注: [{0}] は {1} 段だけで、同じグループの [{2}] は {3} 段です。行は数字の段から順に入ります",
    "UTF-16LE（BOM なし）",
    "UTF-16BE（BOM なし）",
    "BOM のない UTF-16 は読み込まれないため、何も変換されません。BOM 付きの UTF-16 か UTF-8 で"
    "保存し直してください",
    "テキストファイルではないため（{0}）、配列定義ファイルとして読めません。何も変換されません",
    "NUL バイトがあります",
    "制御文字があります",
    "初めの 4 KiB に改行がありません",
    "無視されるもの・切り捨てられるものはありません",
    "{0} 件が無視または切り捨てられます",
};

constexpr Words english{
    "line {0}: ",
    "\u201c",
    "\u201d",
    {"UTF-16LE with byte-order mark", "UTF-16BE with byte-order mark", "UTF-8 with byte-order mark",
     "UTF-8 without byte-order mark", "Shift-JIS"},
    "The file is larger than 32 MiB; the rest is never read",
    "Encoding: {0}",
    "The file is empty; nothing converts",
    "The file has no section header (such as [シフト無し]); nothing converts",
    "No section of the file is read; nothing converts",
    "lines before the first section header are never read: {0}",
    "[{0}] is not a shift-mode section and is never read",
    " (did you mean [{0}]?)",
    "[{0}] also appears on line {1}; this one is never read",
    "the first line of [{0}] is the single character {1}, so the whole section is ignored",
    "[{0}] is longer than 4096 units and is cut from here: {1}",
    "beyond the fourth row, never read: {0}",
    "more than 13 items on the line; from {0} on they go onto the next row",
    "the comma after the 13th item makes an empty item; the next line moves one row down",
    "{0} is at a position without a key ({1}) and types nothing",
    "{0} has no output code and types nothing",
    "the key already holds 50 codes; {0} is cut",
    "{0} is above 50, not a layer number, and is ignored",
    "{0} refers to layer {1}, which has no sections",
    "layer {0} has sections but nothing refers to it (it cannot be typed)",
    "layer {0} has sections but nothing refers to it, so they are never read",
    "{0} ({1}) is on the same key as {3} ({4}) on line {2}, so the key types {3} and then {0}",
    "note: [{0}] has only {1} rows, while [{2}] of its group has {3}; the lines fill the rows "
    "from the number row on",
    "UTF-16LE without byte-order mark",
    "UTF-16BE without byte-order mark",
    "UTF-16 without a byte-order mark is never read, so nothing converts; save the file as "
    "UTF-16 with a byte-order mark or as UTF-8",
    "The file is not text ({0}) and cannot be a layout file; nothing converts",
    "it holds NUL bytes",
    "it holds control characters",
    "no line end in its first 4 KiB",
    "Nothing is ignored or cut",
    "{0} things are ignored or cut",
};

std::string filled(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const std::size_t index = i + 2 < pattern.size() && pattern[i] == '{' &&
                                          pattern[i + 2] == '}' && pattern[i + 1] >= '0' &&
                                          pattern[i + 1] <= '9'
                                      ? static_cast<std::size_t>(pattern[i + 1] - '0')
                                      : values.size();
        if (index < values.size()) {
            out += values.begin()[index];
            i += 2;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

std::string filled(std::string_view pattern, std::string_view first) {
    return filled(pattern, {first});
}

std::string_view encoding_name(const Words& words, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::utf16le:
        return words.encodings[0];
    case TextEncoding::utf16be:
        return words.encodings[1];
    case TextEncoding::utf8_with_bom:
        return words.encodings[2];
    case TextEncoding::utf8:
        return words.encodings[3];
    case TextEncoding::shift_jis:
        return words.encodings[4];
    }
    return {};
}

// The name of the section the loader reads for a layer and mode: the decimal digits of layers
// 1..50 directly before the mode name.
std::u16string section_name_of(int layer, int mode) {
    std::u16string name;
    for (int rest = layer; rest > 0; rest /= 10) {
        name.insert(name.begin(), static_cast<char16_t>(u'0' + rest % 10));
    }
    return name.append(mode_section_names[mode]);
}

// A finding tells what the load drops or moves; a note tells what may be meant, and counts for
// neither the summary nor the exit code.
enum class FindingWeight { finding, note };

struct Finding {
    int line; // 0: about the whole file
    std::string message;
    FindingWeight weight = FindingWeight::finding;
};

// Edit distance in UTF-16 units.
std::size_t edit_distance(std::u16string_view a, std::u16string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The layer of a shift-mode section name, or nothing for any other name.
std::optional<int> layer_of_section(std::u16string_view name) {
    for (int layer = 0; layer <= max_layer; ++layer) {
        for (int mode = 0; mode < mode_count; ++mode) {
            if (name == section_name_of(layer, mode)) {
                return layer;
            }
        }
    }
    return std::nullopt;
}

// The shift-mode section name nearest to `name`, when one is close: at most a third of it
// differs.
std::optional<std::u16string> nearest_section_name(std::u16string_view name) {
    std::optional<std::u16string> nearest;
    std::size_t best = 0;
    for (int layer = 0; layer <= max_layer; ++layer) {
        for (int mode = 0; mode < mode_count; ++mode) {
            const std::u16string candidate = section_name_of(layer, mode);
            // The lengths alone tell that most names are far from every candidate.
            const std::size_t length_difference = name.size() > candidate.size()
                                                      ? name.size() - candidate.size()
                                                      : candidate.size() - name.size();
            if (length_difference * 3 > candidate.size()) {
                continue;
            }
            const std::size_t distance = edit_distance(name, candidate);
            if (distance * 3 <= candidate.size() && (!nearest || distance < best)) {
                nearest = candidate;
                best = distance;
            }
        }
    }
    return nearest;
}

// Characters that are no mistake where they have no code: 無 says "nothing", blanks separate.
bool meant_to_type_nothing(char16_t character) {
    return character == u'無' || character == u' ' || character == u'\t';
}

struct SectionText {
    const std::vector<std::size_t>* line_numbers = nullptr; // of the lines handed out
    std::vector<char16_t> buffer;                           // as the loader read it
};

// Everything the report needs from one load of the file.
struct Check {
    const Words& words;
    const SectionFile& file;
    const std::vector<SectionListing>& listings;
    const LoadReport& load;
    std::vector<Finding> findings;

    // Long text is shown by its start: enough to find it in the line.
    std::string quoted(std::u16string_view text) const {
        constexpr std::size_t shown = 40;
        const std::string start = to_utf8(text.substr(0, shown));
        return std::string(words.open) + start + (text.size() > shown ? "…" : "") +
               std::string(words.close);
    }

    void add(int line, std::string message, FindingWeight weight = FindingWeight::finding) {
        findings.push_back({line, std::move(message), weight});
    }

    // The first section of that name, the one that is read. Shift-mode section names hold no
    // ASCII letters, so the reader's case folding leaves them as they are.
    const SectionListing* listing_named(std::u16string_view name) const {
        for (std::size_t i = 1; i < listings.size(); ++i) {
            if (listings[i].name == name) {
                return &listings[i];
            }
        }
        return nullptr;
    }

    // The sections the findings are in, each read once.
    mutable std::map<std::pair<int, int>, SectionText> read_for_findings;

    const SectionText& read_once(int layer, int mode) const {
        const auto [at, added] = read_for_findings.try_emplace({layer, mode});
        if (added) {
            at->second = read(layer, mode);
        }
        return at->second;
    }

    // The section of a layer and mode as the loader reads it, into a buffer of `units`.
    SectionText read(int layer, int mode, std::size_t units = section_buffer_units) const {
        const SectionListing* listing = listing_named(section_name_of(layer, mode));
        SectionText text{listing != nullptr ? &listing->lines : nullptr,
                         std::vector<char16_t>(units)};
        read_section(file, layer, mode, text.buffer.data(), text.buffer.size());
        return text;
    }
};

std::u16string_view line_at(const SectionText& text, std::size_t offset, std::size_t& index) {
    const char16_t* const data = text.buffer.data();
    std::size_t begin = offset;
    while (begin > 0 && data[begin - 1] != 0) {
        --begin;
    }
    index = static_cast<std::size_t>(std::count(data, data + begin, u'\0'));
    std::size_t end = offset;
    while (data[end] != 0) {
        ++end;
    }
    return std::u16string_view(data + begin, end - begin);
}

int file_line(const SectionText& text, std::size_t index) {
    if (text.line_numbers == nullptr || index >= text.line_numbers->size()) {
        return 0;
    }
    return static_cast<int>((*text.line_numbers)[index]);
}

// A layer reference as written, and where.
struct Reference {
    int line;
    int layer;
    std::u16string text;
};

std::string key_position(Language language, int value) {
    const int row = value / positions_per_row + 1;
    const int position = value % positions_per_row + 1;
    if (language == Language::japanese) {
        return std::to_string(row) + " 段目の " + std::to_string(position) + " 番目";
    }
    return "row " + std::to_string(row) + ", item " + std::to_string(position);
}

// The findings of the parser within one section, merged where one run of text is concerned.
void report_parse_findings(Check& check, Language language, std::set<int>& referenced,
                           std::vector<Reference>& references) {
    const std::vector<ParseFinding>& all = check.load.findings;
    std::size_t i = 0;
    while (i < all.size()) {
        ParseFinding finding = all[i++];
        const auto joins = [&](ParseFindingKind kind) {
            const ParseFinding& next = all[i];
            return next.layer == finding.layer && next.mode == finding.mode &&
                   next.offset == finding.offset + finding.length && next.kind == kind;
        };
        if (finding.kind == ParseFindingKind::code_dropped ||
            finding.kind == ParseFindingKind::rest_of_item_skipped) {
            while (i < all.size() && (joins(ParseFindingKind::code_dropped) ||
                                      joins(ParseFindingKind::rest_of_item_skipped))) {
                finding.length += all[i++].length;
            }
        } else if (finding.kind == ParseFindingKind::character_without_code) {
            while (i < all.size() && joins(ParseFindingKind::character_without_code)) {
                finding.length += all[i++].length;
            }
        }
        const SectionText& text = check.read_once(finding.layer, finding.mode);
        std::size_t index = 0;
        const std::u16string_view line = line_at(text, finding.offset, index);
        const int line_number = file_line(text, index);
        const std::u16string_view concerned(text.buffer.data() + finding.offset, finding.length);
        const Words& words = check.words;
        switch (finding.kind) {
        case ParseFindingKind::character_without_code: {
            // Without the 無 and blanks at its ends; a run of only those is no mistake.
            std::u16string_view shown = concerned;
            while (!shown.empty() && meant_to_type_nothing(shown.front())) {
                shown.remove_prefix(1);
            }
            while (!shown.empty() && meant_to_type_nothing(shown.back())) {
                shown.remove_suffix(1);
            }
            if (!shown.empty()) {
                check.add(line_number, filled(words.no_code, check.quoted(shown)));
            }
            break;
        }
        case ParseFindingKind::code_dropped:
        case ParseFindingKind::rest_of_item_skipped:
            check.add(line_number, filled(words.codes_cut, check.quoted(concerned)));
            break;
        case ParseFindingKind::number_beyond_layers:
            check.add(line_number, filled(words.number_beyond_layers, check.quoted(concerned)));
            break;
        case ParseFindingKind::item_started:
            // Seen whole by report_item_places.
            break;
        case ParseFindingKind::layer_reference:
            referenced.insert(finding.value);
            references.push_back({line_number, finding.value, std::u16string(concerned)});
            break;
        case ParseFindingKind::item_without_key:
            check.add(line_number,
                      filled(words.item_without_key,
                             {check.quoted(concerned), key_position(language, finding.value)}));
            break;
        case ParseFindingKind::item_on_next_row:
            if (concerned.empty() &&
                finding.offset ==
                    static_cast<std::size_t>(line.data() + line.size() - text.buffer.data())) {
                check.add(line_number, std::string(words.trailing_comma));
            } else {
                check.add(line_number, filled(words.item_on_next_row, check.quoted(concerned)));
            }
            break;
        case ParseFindingKind::beyond_last_row: {
            // One finding per line of the text that is never read.
            std::size_t from = finding.offset;
            const std::size_t end = finding.offset + finding.length;
            while (from < end) {
                std::size_t line_index = 0;
                const std::u16string_view whole = line_at(text, from, line_index);
                const std::size_t line_end =
                    static_cast<std::size_t>(whole.data() + whole.size() - text.buffer.data());
                const std::u16string_view rest(text.buffer.data() + from, line_end - from);
                if (!rest.empty()) {
                    check.add(file_line(text, line_index),
                              filled(words.beyond_last_row, check.quoted(rest)));
                }
                from = line_end + 1;
            }
            break;
        }
        }
    }
}

// Units a file is looked at from its start to tell whether it is text: a layout's lines are far
// shorter, so a text file has line ends in them.
constexpr std::size_t text_sample_units = 4096;

// The control characters text files hold: tab, the line ends, form feed, and the end-of-file
// mark of old editors.
bool text_control(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == 0x1A;
}

enum class TextKind { text, utf16le_without_bom, utf16be_without_bom, not_text };

struct TextVerdict {
    TextKind kind = TextKind::text;
    std::string_view why; // for not_text
};

// Whether the units read as the lines of a text file: no NUL, no other control characters, no
// surrogate without its pair, and a line end, which a layout of more than one line has and which
// the other byte order would not give.
bool reads_as_text(std::u16string_view units, bool whole) {
    bool line_end = false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c < 0x20 && !text_control(c)) {
            return false;
        }
        line_end = line_end || c == u'\n' || c == u'\r';
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == units.size()) {
                // A pair the end of the sample cuts is no fault of the text.
                if (whole) {
                    return false;
                }
                break;
            }
            if (units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return line_end;
}

// The bytes taken as UTF-16 in one byte order, as far as the sample reaches.
std::u16string utf16_sample(std::span<const unsigned char> bytes, bool big_endian) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size() && units.size() < text_sample_units; i += 2) {
        const auto first = static_cast<char16_t>(bytes[i]);
        const auto second = static_cast<char16_t>(bytes[i + 1]);
        units.push_back(big_endian ? static_cast<char16_t>(first << 8 | second)
                                   : static_cast<char16_t>(second << 8 | first));
    }
    return units;
}

// A file whose start holds NUL bytes without a UTF-16 byte-order mark is UTF-16 without one when
// its units read as text in one byte order; otherwise the decoded text is looked at.
TextVerdict text_verdict(const Words& words, std::span<const unsigned char> bytes,
                         const SectionFile& file) {
    const bool utf16 =
        file.encoding == TextEncoding::utf16le || file.encoding == TextEncoding::utf16be;
    const std::span<const unsigned char> start =
        bytes.first(std::min(bytes.size(), 2 * text_sample_units));
    if (!utf16 && std::find(start.begin(), start.end(), 0) != start.end()) {
        const bool whole = start.size() == bytes.size();
        if (reads_as_text(utf16_sample(start, false), whole)) {
            return {TextKind::utf16le_without_bom, {}};
        }
        if (reads_as_text(utf16_sample(start, true), whole)) {
            return {TextKind::utf16be_without_bom, {}};
        }
        return {TextKind::not_text, words.nul_bytes};
    }
    const std::u16string_view text = std::u16string_view(file.text).substr(0, text_sample_units);
    if (std::find(text.begin(), text.end(), u'\0') != text.end()) {
        return {TextKind::not_text, words.nul_bytes};
    }
    if (std::any_of(text.begin(), text.end(),
                    [](char16_t c) { return c < 0x20 && !text_control(c); })) {
        return {TextKind::not_text, words.control_characters};
    }
    if (file.text.size() > text_sample_units &&
        text.find_first_of(u"\r\n") == std::u16string_view::npos) {
        return {TextKind::not_text, words.no_line_end};
    }
    return {};
}

// An item as the parser placed it.
struct PlacedItem {
    int position; // row * positions_per_row + position in the row
    std::size_t offset;
    std::size_t length;
};

// Per section read, what the places of its items tell: a key that two items fill, and a section
// of fewer rows than another of its group in its layer, the rows a group usually has.
void report_item_places(Check& check, Language language, const RowKeys& keys) {
    std::map<std::pair<int, int>, std::vector<PlacedItem>> sections;
    for (const ParseFinding& finding : check.load.findings) {
        if (finding.kind == ParseFindingKind::item_started) {
            sections[{finding.layer, finding.mode}].push_back(
                {finding.value, finding.offset, finding.length});
        }
    }
    const Words& words = check.words;
    // The rows each section fills, up to the row of its last item.
    std::map<std::pair<int, int>, int> rows;
    for (const auto& [section, items] : sections) {
        int last_position = 0;
        for (const PlacedItem& item : items) {
            last_position = std::max(last_position, item.position);
        }
        rows[section] = last_position / positions_per_row + 1;
    }
    for (const auto& [section, items] : sections) {
        const SectionText& text = check.read_once(section.first, section.second);
        const auto line_of = [&](const PlacedItem& item) {
            std::size_t index = 0;
            line_at(text, item.offset, index);
            return file_line(text, index);
        };
        const auto quoted = [&](const PlacedItem& item) {
            return check.quoted(std::u16string_view(text.buffer.data() + item.offset, item.length));
        };
        std::map<int, const PlacedItem*> first_on_key;
        for (const PlacedItem& item : items) {
            const int key = keys[static_cast<std::size_t>(item.position)];
            if (item.length == 0 || key == no_key) {
                continue;
            }
            const auto [first, added] = first_on_key.try_emplace(key, &item);
            if (!added) {
                const PlacedItem& earlier = *first->second;
                check.add(
                    line_of(item),
                    filled(words.shared_key, {quoted(item), key_position(language, item.position),
                                              std::to_string(line_of(earlier)), quoted(earlier),
                                              key_position(language, earlier.position)}));
            }
        }
        // The fullest section of the group in the layer, the first of them.
        const int group_start = section.second / modes_per_group * modes_per_group;
        std::pair<int, int> fullest = section;
        for (int mode = group_start; mode < group_start + modes_per_group; ++mode) {
            const auto other = rows.find({section.first, mode});
            if (other != rows.end() && other->second > rows[fullest]) {
                fullest = other->first;
            }
        }
        if (fullest != section) {
            const std::u16string name = section_name_of(section.first, section.second);
            const SectionListing* listing = check.listing_named(name);
            check.add(
                listing != nullptr ? static_cast<int>(listing->header_line) : 0,
                filled(words.few_rows, {to_utf8(name), std::to_string(rows[section]),
                                        to_utf8(section_name_of(fullest.first, fullest.second)),
                                        std::to_string(rows[fullest])}),
                FindingWeight::note);
        }
    }
}

} // namespace

LayoutCheck check_layout(std::span<const unsigned char> bytes, FileEnd end, KeyboardKind keyboard,
                         Language language) {
    const Words& words = language == Language::japanese ? japanese : english;
    const SectionFile file = decode_section_file(bytes, end);
    const std::vector<SectionListing> listings = list_sections(file);
    auto block = std::make_unique<LayoutBlock>();
    fill_scan_to_key(*block);
    const RowTable rows = row_table_for(keyboard.type, keyboard.subtype);
    LoadReport load;
    FilledLayers fresh_block;
    const int last_layer_read = load_all_layers(file, *block, fresh_block, rows, &load);

    const TextVerdict verdict = text_verdict(words, bytes, file);
    if (verdict.kind != TextKind::text) {
        std::string report;
        std::string summary;
        if (verdict.kind == TextKind::not_text) {
            summary = filled(words.not_text, verdict.why);
        } else {
            report = filled(words.encoding, verdict.kind == TextKind::utf16le_without_bom
                                                ? words.utf16_without_bom_le
                                                : words.utf16_without_bom_be) +
                     "\n";
            summary = std::string(words.resave_with_bom);
        }
        report += summary + "\n";
        return {report, summary, CheckOutcome::dropped, std::move(block)};
    }

    Check check{words, file, listings, load, {}, {}};

    // Lines before the first header.
    {
        std::vector<char16_t> buffer(file.text.size() + 2);
        read_section(file, u"", buffer.data(), buffer.size());
        const char16_t* line = buffer.data();
        for (const std::size_t line_number : listings.front().lines) {
            const std::u16string_view text(line);
            check.add(static_cast<int>(line_number),
                      filled(words.before_first_header, check.quoted(text)));
            line += text.size() + 1;
        }
    }

    // Section headers: names that are no shift-mode section, and repeated names.
    std::vector<std::pair<int, int>> layer_headers; // (layer, line) of shift-mode sections
    for (std::size_t i = 1; i < listings.size(); ++i) {
        const SectionListing& header = listings[i];
        const int line = static_cast<int>(header.header_line);
        if (const std::optional<int> layer = layer_of_section(header.name)) {
            const SectionListing* first = check.listing_named(header.name);
            if (first != &header) {
                check.add(line, filled(words.repeated_section,
                                       {to_utf8(header.name), std::to_string(first->header_line)}));
            } else {
                layer_headers.emplace_back(*layer, line);
            }
            continue;
        }
        std::string message = filled(words.not_a_mode_section, to_utf8(header.name));
        if (const std::optional<std::u16string> nearest = nearest_section_name(header.name)) {
            message += filled(words.did_you_mean, to_utf8(*nearest));
        }
        check.add(line, message);
    }

    // Sections read: a first line of one character, and text cut at the buffer's end.
    std::array<bool, layer_count> layer_has_sections{};
    for (const SectionRead& read : load.sections) {
        if (read.presence == SectionPresence::missing) {
            continue;
        }
        const SectionText text = check.read(read.layer, read.mode);
        const std::string name = to_utf8(section_name_of(read.layer, read.mode));
        if (read.presence == SectionPresence::single_character_first_line) {
            check.add(file_line(text, 0),
                      filled(words.single_character_first_line,
                             {name, check.quoted(std::u16string_view(text.buffer.data(), 1))}));
            continue;
        }
        layer_has_sections[read.layer] = true;
        // A cut leaves the buffer full up to its last two units; only then can text be lost.
        const char16_t* last = text.buffer.data();
        while (last[0] != 0 || last[1] != 0) {
            ++last;
        }
        if (static_cast<std::size_t>(last - text.buffer.data()) + 3 < text.buffer.size()) {
            continue;
        }
        // The whole section, read into a buffer that holds all of the file.
        const SectionText whole = check.read(read.layer, read.mode, file.text.size() + 2);
        const char16_t* cut = text.buffer.data();
        const char16_t* full = whole.buffer.data();
        std::size_t index = 0;
        while (*full != 0) {
            const std::u16string_view line(full);
            if (std::u16string_view(cut) != line) {
                check.add(file_line(text, index),
                          filled(words.section_cut, {name, check.quoted(line)}));
                break;
            }
            cut += line.size() + 1;
            full += line.size() + 1;
            ++index;
        }
    }

    // What the parser passed over, and the layer references.
    std::set<int> referenced;
    std::vector<Reference> references;
    report_parse_findings(check, language, referenced, references);
    report_item_places(check, language, row_keys(rows));
    for (const Reference& reference : references) {
        if (!layer_has_sections[reference.layer]) {
            check.add(reference.line,
                      filled(words.reference_without_sections,
                             {check.quoted(reference.text), std::to_string(reference.layer)}));
        }
    }
    std::set<int> reported_layers;
    for (const auto& [layer, line] : layer_headers) {
        if (layer == 0 || referenced.contains(layer) || !reported_layers.insert(layer).second) {
            continue;
        }
        check.add(line, filled(layer <= last_layer_read ? words.layer_unreferenced_read
                                                        : words.layer_unreferenced_unread,
                               std::to_string(layer)));
    }

    // About the whole file.
    const bool anything_read =
        std::any_of(load.sections.begin(), load.sections.end(), [](const SectionRead& read) {
            return read.presence == SectionPresence::present;
        });
    if (bytes.empty()) {
        check.add(0, std::string(words.empty_file));
    } else if (listings.size() == 1) {
        check.add(0, std::string(words.no_header));
    } else if (!anything_read) {
        check.add(0, std::string(words.nothing_read));
    }

    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    if (end == FileEnd::cut) {
        check.add(0, std::string(words.file_cut));
    }
    std::string report = filled(words.encoding, encoding_name(words, file.encoding)) + "\n";
    for (const Finding& finding : check.findings) {
        if (finding.line > 0) {
            report += filled(words.line, std::to_string(finding.line));
        }
        report += finding.message + "\n";
    }
    const auto counted = static_cast<std::size_t>(
        std::count_if(check.findings.begin(), check.findings.end(), [](const Finding& finding) {
            return finding.weight == FindingWeight::finding;
        }));
    std::string summary =
        counted == 0 ? std::string(words.clean) : filled(words.findings, std::to_string(counted));
    report += summary + "\n";
    return {report, summary, counted == 0 ? CheckOutcome::clean : CheckOutcome::dropped,
            std::move(block)};
}

} // namespace hotaru
