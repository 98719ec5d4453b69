#include "loader/section_parser.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "block/output_code.h"

namespace hotaru {

std::int32_t highest_layer = 0;

namespace {

constexpr int row_count = 4;
constexpr int positions_per_row = 13;

bool is_digit(char16_t character) {
    return character >= u'0' && character <= u'9';
}

// The value of a run of decimal digits as a signed 32-bit integer, nothing when it does not fit.
// Leading zeros are allowed, so a long run of zeros before a small number still has a value.
std::optional<std::int32_t> decimal_value(std::u16string_view digits) {
    constexpr std::int32_t limit = std::numeric_limits<std::int32_t>::max();
    std::int32_t value = 0;
    for (char16_t digit : digits) {
        const std::int32_t units = digit - u'0';
        if (value > (limit - units) / 10) {
            return std::nullopt;
        }
        value = value * 10 + units;
    }
    return value;
}

// Reads a working field of the block once: any program of the session can write the block, so
// the value is taken into the parser's own memory before it is checked and used.
std::int32_t read_once(std::int32_t& field) {
    return std::atomic_ref<std::int32_t>(field).load(std::memory_order_relaxed);
}

// The cell of the item being read. Its count is read from the block once, when the item starts,
// and kept here, so a value another program wrote into it is checked before it is used and no
// code stored in between makes it be read again. The hook library reads the cell at any time, so
// each code byte is stored before the count that covers it is raised (a release store).
struct ItemCell {
    std::uint8_t* codes;
    std::uint32_t* stored_count;
    std::uint32_t count;

    explicit ItemCell(KeyEntry& target)
        : codes(target.codes), stored_count(&target.count),
          count(std::atomic_ref<std::uint32_t>(target.count).load(std::memory_order_relaxed)) {}

    bool is_full() const { return count >= max_codes; }

    // Appends one code unless the cell is full; false when it was.
    bool append(OutputCode code) {
        if (is_full()) {
            return false;
        }
        codes[count] = code;
        ++count;
        std::atomic_ref<std::uint32_t>(*stored_count).store(count, std::memory_order_release);
        return true;
    }
};

// Whether the parse notes what it passes over: only for a report, which the resident program
// never asks for, so its parse does none of that work.
enum class Noting { off, on };

template <Noting noting> struct Notes {
    static constexpr bool on = noting == Noting::on;

    LoadReport* report;
    const char16_t* begin; // the section text's first character
    int layer;
    int mode;

    void note(ParseFindingKind kind, const char16_t* from, const char16_t* to,
              int value = 0) const {
        if constexpr (on) {
            report->findings.push_back({kind, layer, mode, static_cast<std::size_t>(from - begin),
                                        static_cast<std::size_t>(to - from), value});
        }
    }
};

// The end of the item at `text`: its comma or the unit that ends its line (a NUL in the reader's
// buffer, CR or LF where the file holds the line).
const char16_t* item_end(const char16_t* text) {
    while (*text != u',' && *text != u'\0' && *text != u'\r' && *text != u'\n') {
        ++text;
    }
    return text;
}

// The end of the section text at `text`: the first of the two NULs at its end.
const char16_t* text_end(const char16_t* text) {
    while (text[0] != u'\0' || text[1] != u'\0') {
        ++text;
    }
    return text;
}

// Reads the run of digits at `text` as a layer reference: 0..50 store the reference code and
// may raise highest_layer; a larger number, or one that does not fit 32 bits, has no effect.
// Returns the first character after the run.
template <Noting noting>
const char16_t* read_digit_run(const char16_t* text, ItemCell& target, const Notes<noting>& notes) {
    const char16_t* const run = text;
    while (is_digit(*text)) {
        ++text;
    }
    const std::optional<std::int32_t> layer =
        decimal_value(std::u16string_view(run, static_cast<std::size_t>(text - run)));
    if (layer && *layer <= max_layer) {
        notes.note(ParseFindingKind::layer_reference, run, text, *layer);
        // Raised even when the cell is full: the loader must still read the referenced layer.
        if (!target.append(layer_reference_code(*layer))) {
            notes.note(ParseFindingKind::code_dropped, run, text);
        }
        if (*layer > highest_layer) {
            highest_layer = *layer;
        }
    } else {
        notes.note(ParseFindingKind::number_beyond_layers, run, text);
    }
    return text;
}

// Where the parser reads a section's lines.
enum class Source {
    // The reader's buffer: every line ends in one NUL, one more NUL follows the last.
    reader_buffer,
    // The section body where the file holds it: lines end in CR, LF or CRLF, with empty lines
    // between them, up to `end`. It is read only while every line is what the reader would hand
    // out: a unit the reader would change ends the parse with `ParseEnd::needs_reader`.
    file_text,
};

// Units that make the reader hand out a line otherwise than the file holds it: the blanks it
// trims, '=' (it trims the blanks around it and drops runs of lines with an empty key) and NUL
// (it cuts the line there). ';' does so only at the start of a line (a comment). None of them
// has an output code.
constexpr std::uint64_t unit_bit(char16_t c) {
    return std::uint64_t{1} << c;
}
constexpr std::uint64_t reader_changed_units = unit_bit(u'\t') | unit_bit(u'\v') | unit_bit(u'\f') |
                                               unit_bit(u' ') | unit_bit(0x1A) | unit_bit(u'=') |
                                               unit_bit(u'\0');
bool reader_changes(char16_t c) {
    return c < 64 && (reader_changed_units >> c & 1) != 0;
}
bool is_line_end(char16_t c) {
    return c == u'\r' || c == u'\n';
}

enum class ParseEnd { finished, needs_reader };

// Lays the lines of the text on the rows of `table`, the 49 cells of one layer and mode; `key`
// is the key of each item as it starts.
template <Source source, Noting noting>
ParseEnd lay_rows(const char16_t* text, const char16_t* end, KeyEntry* table,
                  const Notes<noting>& notes, std::int32_t& key) {
    // The positions of the four rows one after the other, as a position past the last row ends
    // the parse. The row table is copied, so no code stored makes it be read again.
    constexpr int position_count = row_count * positions_per_row;
    std::uint8_t scan_codes[position_count];
    static_assert(sizeof scan_codes == sizeof row_table);
    std::memcpy(scan_codes, &row_table, sizeof scan_codes);
    int position = 0;
    for (;;) {
        if constexpr (!Notes<noting>::on) {
            // The common run: items of one character with a code, each followed by a comma, up to
            // the row's last position. Each is stored as the steps below store it, in one step.
            const int row_last = position - position % positions_per_row + positions_per_row - 1;
            while (position < row_last) {
                const OutputCode code = output_code_for(text[0]);
                if (code == no_code || text[1] != u',') {
                    break;
                }
                key = scan_to_key_table[scan_codes[position]];
                ItemCell(table[key]).append(code);
                text += 2;
                ++position;
            }
        }
        // Every item, an empty one too, starts by selecting the key of its position. The key
        // comes from the program's own table and is kept here.
        key = scan_to_key_table[scan_codes[position]];
        ItemCell target(table[key]);
        if constexpr (Notes<noting>::on) {
            if (key == no_key && *text != u',' && *text != u'\0') {
                notes.note(ParseFindingKind::item_without_key, text, item_end(text), position);
            }
        }
        for (;;) {
            const char16_t character = *text;
            // Comma, NUL and the digits have no code, so the characters with one, most of the
            // text, are told apart by their code alone.
            if (const OutputCode code = output_code_for(character); code != no_code) {
                ++text;
                if (!target.append(code)) {
                    notes.note(ParseFindingKind::code_dropped, text - 1, text);
                }
                if (target.is_full()) {
                    // The cell is full: pass over the rest of the item.
                    const char16_t* const rest = text;
                    text = item_end(text);
                    if (text != rest) {
                        notes.note(ParseFindingKind::rest_of_item_skipped, rest, text);
                    }
                }
                continue;
            }
            if (character == u',') {
                ++text;
                if (++position == position_count) {
                    notes.note(ParseFindingKind::beyond_last_row, text,
                               Notes<noting>::on ? text_end(text) : text);
                    return ParseEnd::finished;
                }
                if (position % positions_per_row == 0) {
                    notes.note(ParseFindingKind::item_on_next_row, text,
                               Notes<noting>::on ? item_end(text) : text);
                }
                break;
            }
            const bool ends_line =
                source == Source::reader_buffer ? character == u'\0' : is_line_end(character);
            if (ends_line) {
                ++text;
                if constexpr (source == Source::reader_buffer) {
                    if (*text == u'\0') {
                        return ParseEnd::finished;
                    }
                } else {
                    // Empty lines are never handed out; a comment line changes what follows.
                    while (text != end && is_line_end(*text)) {
                        ++text;
                    }
                    if (text == end) {
                        return ParseEnd::finished;
                    }
                    if (*text == u';') {
                        return ParseEnd::needs_reader;
                    }
                }
                // The next line starts the next row.
                position += positions_per_row - position % positions_per_row;
                if (position == position_count) {
                    notes.note(ParseFindingKind::beyond_last_row, text,
                               Notes<noting>::on ? text_end(text) : text);
                    return ParseEnd::finished;
                }
                break;
            }
            if (is_digit(character)) {
                text = read_digit_run(text, target, notes);
                continue;
            }
            if constexpr (source == Source::file_text) {
                if (character == u'\0' && text == end) {
                    return ParseEnd::finished; // the file's last line, without a line end
                }
                if (reader_changes(character)) {
                    return ParseEnd::needs_reader;
                }
            }
            ++text;
            notes.note(ParseFindingKind::character_without_code, text - 1, text);
        }
    }
}

// Parses the text into `table`. load_key, which only shows the key of the item being read and
// which nothing reads, is stored once, with the last item's key, when the section is parsed.
template <Source source, Noting noting>
ParseEnd parse_rows(const char16_t* text, const char16_t* end, LayoutBlock& block, KeyEntry* table,
                    const Notes<noting>& notes) {
    std::int32_t key = no_key;
    const ParseEnd parse_end = lay_rows<source>(text, end, table, notes, key);
    block.load_key = key;
    return parse_end;
}

// The table of the block's load_layer and load_mode, which come from the loader through the
// block, where another program may have changed them: null outside the block's layers and modes,
// and the section is passed over.
struct LoadingTable {
    int layer;
    int mode;
    KeyEntry* cells;
};
std::optional<LoadingTable> loading_table(LayoutBlock& block) {
    const std::int32_t layer = read_once(block.load_layer);
    const std::int32_t mode = read_once(block.load_mode);
    if (layer < 0 || layer > max_layer || mode < 0 || mode >= mode_count) {
        return std::nullopt;
    }
    return LoadingTable{layer, mode, block.entries[layer][mode]};
}

} // namespace

void parse_section(const char16_t* text, LayoutBlock& block, LoadReport* report) {
    const std::optional<LoadingTable> table = loading_table(block);
    if (!table) {
        return;
    }
    if (report == nullptr) {
        parse_rows<Source::reader_buffer>(
            text, nullptr, block, table->cells,
            Notes<Noting::off>{report, text, table->layer, table->mode});
    } else {
        parse_rows<Source::reader_buffer>(
            text, nullptr, block, table->cells,
            Notes<Noting::on>{report, text, table->layer, table->mode});
    }
}

InPlaceParse parse_section_in_place(std::u16string_view body, int mode, LayoutBlock& block) {
    const char16_t* text = body.data();
    const char16_t* const end = text + body.size();
    while (text != end && is_line_end(*text)) {
        ++text;
    }
    if (text == end) {
        return InPlaceParse::absent;
    }
    // The reader hands the first line out as it stands when its first two units are none it
    // changes (and the first is no comment mark); a first line of one unit counts as absent.
    // Decided before anything is stored, so that an absent section leaves the block untouched.
    if (*text == u';' || reader_changes(*text)) {
        return InPlaceParse::needs_reader;
    }
    if (text + 1 == end || is_line_end(text[1])) {
        return InPlaceParse::absent;
    }
    if (reader_changes(text[1])) {
        return InPlaceParse::needs_reader;
    }
    block.load_mode = mode;
    const std::optional<LoadingTable> table = loading_table(block);
    if (!table) {
        return InPlaceParse::parsed;
    }
    const ParseEnd parse_end =
        parse_rows<Source::file_text>(text, end, block, table->cells,
                                      Notes<Noting::off>{nullptr, text, table->layer, table->mode});
    return parse_end == ParseEnd::finished ? InPlaceParse::parsed : InPlaceParse::needs_reader;
}

} // namespace hotaru
