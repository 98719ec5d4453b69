#include "loader/section_parser.h"

#include <atomic>
#include <limits>
#include <optional>
#include <string>

#include "block/output_code.h"

namespace hotaru {

std::int32_t highest_layer = 0;

namespace {

constexpr int row_count = 4;
constexpr int positions_per_row = 13;

// The digits of the current run. Lives for the whole process so that it keeps its capacity and
// a load allocates at most once for all its runs.
std::u16string digit_scratch;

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

// Appends one code to the cell unless it is full. The hook library reads the cell at any time,
// so the code byte is stored before the count that covers it is raised (a release store).
void append_code(KeyEntry& target, OutputCode code) {
    const std::uint32_t count = target.count;
    if (count >= max_codes) {
        return;
    }
    target.codes[count] = code;
    std::atomic_ref<std::uint32_t>(target.count).store(count + 1, std::memory_order_release);
}

KeyEntry& target_cell(LayoutBlock& block) {
    return cell(block, block.load_layer, block.load_mode, block.load_key);
}

// Reads the run of digits at `text` as a layer reference: 0..50 store the reference code and
// may raise highest_layer; a larger number, or one that does not fit 32 bits, has no effect.
// Returns the first character after the run.
const char16_t* read_digit_run(const char16_t* text, LayoutBlock& block) {
    digit_scratch.clear();
    while (is_digit(*text)) {
        digit_scratch.push_back(*text);
        ++text;
    }
    const std::optional<std::int32_t> layer = decimal_value(digit_scratch);
    if (layer && *layer <= max_layer) {
        // Raised even when the cell is full: the loader must still read the referenced layer.
        append_code(target_cell(block), layer_reference_code(*layer));
        if (*layer > highest_layer) {
            highest_layer = *layer;
        }
    }
    return text;
}

} // namespace

void parse_section(const char16_t* text, LayoutBlock& block) {
    int row = 0;
    int position = 0;
    for (;;) {
        // Every item, an empty one too, starts by selecting the key of its position.
        block.load_key = block.scan_to_key[row_table[row][position]];
        for (;;) {
            const char16_t character = *text;
            if (character == u',') {
                ++text;
                if (++position == positions_per_row) {
                    position = 0;
                    if (++row == row_count) {
                        return;
                    }
                }
                break;
            }
            if (character == u'\0') {
                ++text;
                if (*text == u'\0') {
                    return;
                }
                position = 0;
                if (++row == row_count) {
                    return;
                }
                break;
            }
            if (is_digit(character)) {
                text = read_digit_run(text, block);
                continue;
            }
            ++text;
            const OutputCode code = output_code_for(character);
            if (code == no_code) {
                continue;
            }
            KeyEntry& target = target_cell(block);
            append_code(target, code);
            if (target.count == max_codes) {
                // The cell is full: pass over the rest of the item.
                while (*text != u',' && *text != u'\0') {
                    ++text;
                }
            }
        }
    }
}

} // namespace hotaru
