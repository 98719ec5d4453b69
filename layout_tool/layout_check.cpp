#include "layout_tool/layout_check.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "block/layout_block.h"
#include "loader/layer_loader.h"
#include "loader/load_report.h"
#include "loader/section_parser.h"
#include "loader/section_reader.h"

namespace hotaru {
namespace {

constexpr int positions_per_row = 13;

// The words of the report, in both languages. {0} and {1} stand for the values given.
struct Words {
    std::string_view line; // "{0}行: " / "line {0}: "
    std::string_view open; // around quoted text
    std::string_view close;
    std::array<std::string_view, 5> encodings; // in the order of TextEncoding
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
    std::string_view clean;
    std::string_view findings;
};

constexpr Words japanese{
    "{0}行: ",
    "「",
    "」",
    {"UTF-16LE（BOM 付き）", "UTF-16BE（BOM 付き）", "UTF-8（BOM 付き）", "UTF-8（BOM なし）",
     "シフト JIS"},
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
    "無視されるもの・切り捨てられるものはありません",
    "{0} 件が無視または切り捨てられます",
};

constexpr Words english{
    "line {0}: ",
    "\u201c",
    "\u201d",
    {"UTF-16LE with byte-order mark", "UTF-16BE with byte-order mark", "UTF-8 with byte-order mark",
     "UTF-8 without byte-order mark", "Shift-JIS"},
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
    "Nothing is ignored or cut",
    "{0} things are ignored or cut",
};

std::string filled(std::string_view pattern, std::string_view first, std::string_view second = {}) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.substr(i, 3) == "{0}") {
            out += first;
            i += 2;
        } else if (pattern.substr(i, 3) == "{1}") {
            out += second;
            i += 2;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

struct Finding {
    int line; // 0: about the whole file
    std::string message;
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
        const std::u16string prefix = layer_prefix(layer);
        if (!name.starts_with(prefix)) {
            continue;
        }
        const std::u16string_view mode_name = name.substr(prefix.size());
        if (std::find(mode_section_names.begin(), mode_section_names.end(), mode_name) !=
            mode_section_names.end()) {
            return layer;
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
        for (const std::u16string_view mode_name : mode_section_names) {
            const std::u16string candidate = layer_prefix(layer) + std::u16string(mode_name);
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
    const SectionFile::Section* section = nullptr;
    std::vector<char16_t> buffer; // as the loader read it
};

// Everything the report needs from one load of the file.
struct Check {
    const Words& words;
    const SectionFile& file;
    const LoadReport& load;
    std::vector<Finding> findings;

    // Long text is shown by its start: enough to find it in the line.
    std::string quoted(std::u16string_view text) const {
        constexpr std::size_t shown = 40;
        const std::string start = to_utf8(text.substr(0, shown));
        return std::string(words.open) + start + (text.size() > shown ? "…" : "") +
               std::string(words.close);
    }

    void add(int line, std::string message) { findings.push_back({line, std::move(message)}); }

    const SectionFile::Section* section_named(std::u16string_view name) const {
        // Shift-mode section names hold no ASCII letters, so the reader's case folding leaves
        // them as they are.
        const auto found = file.index.find(std::u16string(name));
        return found == file.index.end() ? nullptr : &file.sections[found->second];
    }

    SectionText read(int layer, int mode) const {
        const std::u16string name = layer_prefix(layer) + std::u16string(mode_section_names[mode]);
        SectionText text{section_named(name), std::vector<char16_t>(section_buffer_units)};
        read_section(file, name, text.buffer.data(), text.buffer.size());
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
    const std::vector<int>& numbers = text.section->line_numbers;
    return index < numbers.size() ? numbers[index] : 0;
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
        const SectionText text = check.read(finding.layer, finding.mode);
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
        case ParseFindingKind::layer_reference:
            referenced.insert(finding.value);
            references.push_back({line_number, finding.value, std::u16string(concerned)});
            break;
        case ParseFindingKind::item_without_key:
            check.add(line_number, filled(words.item_without_key, check.quoted(concerned),
                                          key_position(language, finding.value)));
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

} // namespace

LayoutCheck check_layout(std::span<const unsigned char> bytes, KeyboardKind keyboard,
                         Language language) {
    const Words& words = language == Language::japanese ? japanese : english;
    const SectionFile file = decode_section_file(bytes);
    auto block = std::make_unique<LayoutBlock>();
    initialise_key_tables(*block, row_table, keyboard.type, keyboard.subtype);
    LoadReport load;
    load_all_layers(file, *block, &load);

    Check check{words, file, load, {}};
    const int last_layer_read = highest_layer;

    // Lines before the first header.
    for (std::size_t index = 0; index < file.sections.front().line_numbers.size(); ++index) {
        std::u16string_view lines = file.sections.front().lines;
        for (std::size_t skip = 0; skip < index; ++skip) {
            lines.remove_prefix(lines.find(u'\0') + 1);
        }
        check.add(
            file.sections.front().line_numbers[index],
            filled(words.before_first_header, check.quoted(lines.substr(0, lines.find(u'\0')))));
    }

    // Section headers: names that are no shift-mode section, and repeated names.
    std::vector<std::pair<int, int>> layer_headers; // (layer, line) of shift-mode sections
    for (const SectionFile::Header& header : file.headers) {
        if (header.repeated) {
            const auto first = std::find_if(file.headers.begin(), file.headers.end(),
                                            [&](const SectionFile::Header& earlier) {
                                                return earlier.section == header.section;
                                            });
            if (&*first != &header) {
                check.add(header.line, filled(words.repeated_section, to_utf8(header.name),
                                              std::to_string(first->line)));
                continue;
            }
        }
        if (const std::optional<int> layer = layer_of_section(header.name)) {
            layer_headers.emplace_back(*layer, header.line);
            continue;
        }
        std::string message = filled(words.not_a_mode_section, to_utf8(header.name));
        if (const std::optional<std::u16string> nearest = nearest_section_name(header.name)) {
            message += filled(words.did_you_mean, to_utf8(*nearest));
        }
        check.add(header.line, message);
    }

    // Sections read: a first line of one character, and text cut at the buffer's end.
    std::array<bool, layer_count> layer_has_sections{};
    for (const SectionRead& read : load.sections) {
        if (read.presence == SectionPresence::missing) {
            continue;
        }
        const SectionText text = check.read(read.layer, read.mode);
        const std::u16string name =
            layer_prefix(read.layer) + std::u16string(mode_section_names[read.mode]);
        if (read.presence == SectionPresence::single_character_first_line) {
            check.add(file_line(text, 0),
                      filled(words.single_character_first_line, to_utf8(name),
                             check.quoted(std::u16string_view(text.buffer.data(), 1))));
            continue;
        }
        layer_has_sections[read.layer] = true;
        const std::u16string& whole = text.section->lines;
        if (whole.size() + 1 > text.buffer.size()) {
            // The first line that did not arrive whole: a line arrives whole when it and its NUL
            // leave room for the final NUL.
            std::size_t from = 0;
            std::size_t index = 0;
            for (;;) {
                const std::size_t length = whole.find(u'\0', from) - from;
                if (from + length + 2 > text.buffer.size()) {
                    break;
                }
                from += length + 1;
                ++index;
            }
            const std::u16string_view lost = std::u16string_view(whole).substr(from);
            check.add(file_line(text, index),
                      filled(words.section_cut, to_utf8(name),
                             check.quoted(lost.substr(0, lost.find(u'\0')))));
        }
    }

    // What the parser passed over, and the layer references.
    std::set<int> referenced;
    std::vector<Reference> references;
    report_parse_findings(check, language, referenced, references);
    for (const Reference& reference : references) {
        if (!layer_has_sections[reference.layer]) {
            check.add(reference.line,
                      filled(words.reference_without_sections, check.quoted(reference.text),
                             std::to_string(reference.layer)));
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
    } else if (file.headers.empty()) {
        check.add(0, std::string(words.no_header));
    } else if (!anything_read) {
        check.add(0, std::string(words.nothing_read));
    }

    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    std::string report =
        filled(words.encoding, words.encodings[static_cast<std::size_t>(file.encoding)]) + "\n";
    for (const Finding& finding : check.findings) {
        if (finding.line > 0) {
            report += filled(words.line, std::to_string(finding.line));
        }
        report += finding.message + "\n";
    }
    report += check.findings.empty()
                  ? std::string(words.clean)
                  : filled(words.findings, std::to_string(check.findings.size()));
    report += "\n";
    return {report, check.findings.empty() ? CheckOutcome::clean : CheckOutcome::dropped};
}

} // namespace hotaru
