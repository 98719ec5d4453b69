#include "loader/section_parser.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <string_view>

#include "block/output_code.h"

namespace hotaru {

namespace {

constexpr int row_count = 4;
constexpr int positions_per_row = 13;
// The positions of the four rows one after the other, as a position past the last row ends the
// parse.
constexpr int position_count = row_count * positions_per_row;
static_assert(position_count == row_position_count);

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

// The end of the item at `text`: its comma or the end of its line.
const char16_t* item_end(const char16_t* text, const char16_t* line_end) {
    while (text != line_end && *text != u',') {
        ++text;
    }
    return text;
}

// Appends the codes of the characters from `text` on to `target` while each has a code, and
// returns where that stopped: at the item's comma, at the end of the line, or at whatever the
// item holds that the full steps of the parse must take. A cell it fills has the rest of its
// item passed over, as those steps pass it over; a cell full before it starts is left to them.
const char16_t* codes_until_comma(const char16_t* text, const char16_t* line_end,
                                  KeyEntry& target) {
    ItemCell cell(target);
    if (cell.is_full()) {
        return text;
    }
    for (; text != line_end && *text != u','; ++text) {
        const OutputCode code = output_code_for(*text);
        if (code == no_code) {
            break;
        }
        cell.append(code);
        if (cell.is_full()) {
            return item_end(text + 1, line_end);
        }
    }
    return text;
}

// Where the cell of each row position lies in a table, in bytes: made from the keys once a
// section, in the parser's own memory, so that no code stored makes them be read again and an
// item's cell is one addition away.
struct CellOffsets {
    std::uint16_t bytes[position_count];

    explicit CellOffsets(const RowKeys& keys) {
        for (int position = 0; position < position_count; ++position) {
            bytes[position] = static_cast<std::uint16_t>(keys[position] * sizeof(KeyEntry));
        }
    }
    std::int32_t key(int position) const {
        return static_cast<std::int32_t>(bytes[position] / sizeof(KeyEntry));
    }
    KeyEntry& at(KeyEntry* table, int position) const {
        return *reinterpret_cast<KeyEntry*>(reinterpret_cast<unsigned char*>(table) +
                                            bytes[position]);
    }
};

// A function the compiler is not to inline into its callers.
#if defined(_MSC_VER)
#define HOTARU_OUT_OF_LINE __declspec(noinline)
#else
#define HOTARU_OUT_OF_LINE [[gnu::noinline]]
#endif

// Where the parse stands: the line at hand up to its end, the next unit to read in it, and the
// position of the item that unit belongs to.
struct ParsePoint {
    const char16_t* text;
    const char16_t* line_end;
    int position;
};

enum class LineStep { next_row, section_end, past_last_row };

struct NextLine {
    LineStep step;
    ParsePoint at; // the start of the next line and its row, with next_row
};

// Takes the section's next line, which starts the row after the one of `position`.
NextLine take_next_line(SectionLines& lines, int position) {
    lines.advance();
    if (lines.line().empty()) {
        return {LineStep::section_end, {}};
    }
    const int row_start = position + positions_per_row - position % positions_per_row;
    if (row_start == position_count) {
        return {LineStep::past_last_row, {}};
    }
    const char16_t* const text = lines.line().data();
    return {LineStep::next_row, {text, text + lines.line().size(), row_start}};
}

// How a run of plain items ended: at something the full steps of lay_rows must take, or with the
// section or its rows.
enum class RunEnd { full_steps, section_end, past_last_row };

struct Run {
    RunEnd end;
    ParsePoint at; // where the full steps go on, with full_steps; the last item's position else
};

// Stores the run of items from `from` on whose characters all have a code and which end in a
// comma or the line, line after line, short of the last position, each item's cell taken as the
// steps of lay_rows take it. Stops at anything else (a digit, a character without a code, a full
// cell, the last position), in the middle of an item too, for those steps to go on from. Out of
// line: inlined into lay_rows, its loop would share the registers with the steps there and work
// out the table's address again at every item.
HOTARU_OUT_OF_LINE Run store_plain_items(ParsePoint from, SectionLines& lines,
                                         const CellOffsets& cells, KeyEntry* table) {
    // Kept in locals: a code stored is a byte, which the compiler must assume could be any of
    // the caller's variables.
    const char16_t* text = from.text;
    const char16_t* line_end = from.line_end;
    int position = from.position;
    for (;;) {
        while (position < position_count - 1) {
            // Items of one character and its comma, in a loop bounded once by the line and the
            // positions left.
            const std::ptrdiff_t pairs =
                std::min<std::ptrdiff_t>((line_end - text) / 2, position_count - 1 - position);
            const char16_t* const pairs_end = text + 2 * pairs;
            while (text != pairs_end && text[1] == u',') {
                const OutputCode code = output_code_for(text[0]);
                if (code == no_code) {
                    break;
                }
                ItemCell(cells.at(table, position)).append(code);
                text += 2;
                ++position;
            }
            if (position == position_count - 1) {
                break;
            }
            text = codes_until_comma(text, line_end, cells.at(table, position));
            if (text == line_end || *text != u',') {
                break;
            }
            ++text;
            ++position;
        }
        if (text != line_end) {
            return {RunEnd::full_steps, {text, line_end, position}};
        }
        const NextLine next = take_next_line(lines, position);
        switch (next.step) {
        case LineStep::section_end:
            return {RunEnd::section_end, {text, line_end, position}};
        case LineStep::past_last_row:
            return {RunEnd::past_last_row, {text, line_end, position}};
        case LineStep::next_row:
            break;
        }
        text = next.at.text;
        line_end = next.at.line_end;
        position = next.at.position;
    }
}

// Where the parse notes what it passes over: nowhere without a report, which the resident
// program never asks for.
struct Notes {
    LoadReport* report;
    int layer;
    int mode;

    bool on() const { return report != nullptr; }

    void note(ParseFindingKind kind, std::size_t offset, std::size_t length, int value = 0) const {
        if (report != nullptr) {
            report->findings.push_back({kind, layer, mode, offset, length, value});
        }
    }
};

// The offset of the end of the section text, the end of its last line: the lines from the one
// at hand on are passed over to find it.
std::size_t text_end(SectionLines& lines) {
    std::size_t end = lines.offset();
    for (; !lines.line().empty(); lines.advance()) {
        end = lines.offset() + lines.line().size();
    }
    return end;
}

// Where a unit of the line at hand lies in the buffer the lines were cut for.
std::size_t offset_of(const SectionLines& lines, const char16_t* at) {
    return lines.offset() + static_cast<std::size_t>(at - lines.line().data());
}

// The end of the run of digits at `text`.
const char16_t* digit_run_end(const char16_t* text, const char16_t* line_end) {
    while (text != line_end && is_digit(*text)) {
        ++text;
    }
    return text;
}

// What laying the rows came to: the key of the last item started and the highest layer the
// section refers to.
struct LaidRows {
    std::int32_t last_key;
    int highest_reference;
};

// Lays the lines on the rows of `table`, the 49 cells of one layer and mode.
LaidRows lay_rows(SectionLines& lines, KeyEntry* table, const RowKeys& row_keys,
                  const Notes& notes) {
    const CellOffsets cells(row_keys);
    const bool noting = notes.on();
    const char16_t* text = lines.line().data();
    const char16_t* line_end = text + lines.line().size();
    int position = 0;
    int highest_reference = 0;
    for (;;) {
        // Most items are characters with a code ended by a comma or the line: runs of them are
        // stored in one go (store_plain_items). With a report every item takes the steps below,
        // which note what they pass over.
        if (!noting) {
            const Run run = store_plain_items({text, line_end, position}, lines, cells, table);
            if (run.end != RunEnd::full_steps) {
                return {cells.key(run.at.position), highest_reference};
            }
            text = run.at.text;
            position = run.at.position;
            line_end = run.at.line_end;
        }
        // Every item, an empty one too, starts by selecting the key of its position. The key
        // comes from the program's own tables and is kept here.
        const std::int32_t key = cells.key(position);
        ItemCell target(table[key]);
        if (noting) {
            const auto length = static_cast<std::size_t>(item_end(text, line_end) - text);
            notes.note(ParseFindingKind::item_started, offset_of(lines, text), length, position);
            if (key == no_key && length != 0) {
                notes.note(ParseFindingKind::item_without_key, offset_of(lines, text), length,
                           position);
            }
        }
        for (;;) {
            if (text == line_end) {
                const NextLine next = take_next_line(lines, position);
                if (next.step == LineStep::section_end) {
                    return {key, highest_reference};
                }
                if (next.step == LineStep::past_last_row) {
                    if (noting) {
                        const std::size_t from = lines.offset();
                        notes.note(ParseFindingKind::beyond_last_row, from, text_end(lines) - from);
                    }
                    return {key, highest_reference};
                }
                text = next.at.text;
                line_end = next.at.line_end;
                position = next.at.position;
                break;
            }
            const char16_t character = *text;
            // Comma and the digits have no code, so the characters with one, most of the text,
            // are told apart by their code alone.
            if (const OutputCode code = output_code_for(character); code != no_code) {
                ++text;
                if (!target.append(code)) {
                    notes.note(ParseFindingKind::code_dropped, offset_of(lines, text - 1), 1);
                }
                if (target.is_full()) {
                    // The cell is full: pass over the rest of the item.
                    const char16_t* const rest = text;
                    text = item_end(text, line_end);
                    if (text != rest) {
                        notes.note(ParseFindingKind::rest_of_item_skipped, offset_of(lines, rest),
                                   static_cast<std::size_t>(text - rest));
                    }
                }
                continue;
            }
            if (character == u',') {
                ++text;
                if (++position == position_count) {
                    if (noting) {
                        const std::size_t from = offset_of(lines, text);
                        notes.note(ParseFindingKind::beyond_last_row, from, text_end(lines) - from);
                    }
                    return {key, highest_reference};
                }
                if (noting && position % positions_per_row == 0) {
                    notes.note(ParseFindingKind::item_on_next_row, offset_of(lines, text),
                               static_cast<std::size_t>(item_end(text, line_end) - text));
                }
                break;
            }
            if (is_digit(character)) {
                // A layer reference: 0..50 store the reference code and may raise the
                // highest reference; a larger number, or one that does not fit 32 bits, has no
                // effect.
                const char16_t* const run = text;
                text = digit_run_end(text, line_end);
                const auto length = static_cast<std::size_t>(text - run);
                const std::optional<std::int32_t> layer =
                    decimal_value(std::u16string_view(run, length));
                if (!layer || *layer > max_layer) {
                    notes.note(ParseFindingKind::number_beyond_layers, offset_of(lines, run),
                               length);
                    continue;
                }
                notes.note(ParseFindingKind::layer_reference, offset_of(lines, run), length,
                           *layer);
                // Raised even when the cell is full: the loader must still read the referenced
                // layer.
                if (!target.append(layer_reference_code(*layer))) {
                    notes.note(ParseFindingKind::code_dropped, offset_of(lines, run), length);
                }
                highest_reference = std::max(highest_reference, *layer);
                continue;
            }
            ++text;
            notes.note(ParseFindingKind::character_without_code, offset_of(lines, text - 1), 1);
        }
    }
}

} // namespace

int parse_section(SectionLines& lines, LayoutBlock& block, SectionTable table, const RowKeys& keys,
                  LoadReport* report) {
    const Notes notes{report, table.layer, table.mode};
    const LaidRows laid = lay_rows(lines, block.entries[table.layer][table.mode], keys, notes);
    // load_key, which only shows the key of the item being read, is stored once, with the last
    // item's key.
    block.load_key = laid.last_key;
    return laid.highest_reference;
}

} // namespace hotaru
