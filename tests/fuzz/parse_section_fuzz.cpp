// Feeds the lines of arbitrary section text to parse_section and checks, after every input, that
// the parser only appended valid codes to the cells of the table it was given and answered a
// highest reference within the layers.
//
// Input: byte 0 picks the layer, byte 1 the mode, byte 2 the row table (bit 0: exchanged; the
// other bits are not used); then UTF-16LE units, the body of a
// section of a UTF-16 file, a NUL unit standing for a line end. The parser reads the lines the
// reader hands out of it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "block/layout_block.h"
#include "loader/section_parser.h"
#include "loader/section_reader.h"

namespace hotaru {
namespace {

constexpr std::size_t header_size = 3;
constexpr std::size_t max_text_units = 4096;
constexpr char16_t section_header[] = u"\uFEFF[s]\n";

void fail(const char* invariant) {
    std::fprintf(stderr, "parse_section broke an invariant: %s\n", invariant);
    std::abort();
}

// A block with something in every byte, cells holding 0..50 codes, so that appends to full
// and nearly full cells and any stray write show.
std::unique_ptr<LayoutBlock> make_pristine() {
    auto block = std::make_unique<LayoutBlock>();
    auto* bytes = reinterpret_cast<unsigned char*>(block.get());
    for (std::size_t i = 0; i < sizeof(LayoutBlock); ++i) {
        bytes[i] = static_cast<unsigned char>(i * 131 + 7);
    }
    int n = 0;
    for (auto& layer : block->entries) {
        for (auto& mode : layer) {
            for (KeyEntry& entry : mode) {
                entry.count = static_cast<std::uint32_t>(n++ % (max_codes + 1));
            }
        }
    }
    fill_scan_to_key(*block);
    return block;
}

const LayoutBlock& pristine() {
    static const std::unique_ptr<LayoutBlock> block = make_pristine();
    return *block;
}

LayoutBlock& working() {
    static const std::unique_ptr<LayoutBlock> block = std::make_unique<LayoutBlock>(pristine());
    return *block;
}

bool same_bytes(const LayoutBlock& left, const LayoutBlock& right, std::size_t from,
                std::size_t to) {
    return std::memcmp(reinterpret_cast<const unsigned char*>(&left) + from,
                       reinterpret_cast<const unsigned char*>(&right) + from, to - from) == 0;
}

void check_table(const LayoutBlock& before, const LayoutBlock& after, int layer, int mode) {
    for (int key = 0; key < key_count; ++key) {
        const KeyEntry& old_entry = cell(before, layer, mode, key);
        const KeyEntry& new_entry = cell(after, layer, mode, key);
        if (new_entry.count > max_codes) {
            fail("no count above 50");
        }
        if (new_entry.count < old_entry.count) {
            fail("counts only grow");
        }
        // Only the bytes of appended codes may change.
        if (std::memcmp(new_entry.codes, old_entry.codes, old_entry.count) != 0 ||
            std::memcmp(new_entry.codes + new_entry.count, old_entry.codes + new_entry.count,
                        sizeof new_entry.codes - new_entry.count) != 0) {
            fail("only the bytes of appended codes change");
        }
        for (std::uint32_t i = old_entry.count; i < new_entry.count; ++i) {
            if (new_entry.codes[i] == 0 || new_entry.codes[i] > 0xF1) {
                fail("appended codes are 0x01..0xF1");
            }
        }
    }
}

void check_outside_table(const LayoutBlock& before, const LayoutBlock& after, int layer, int mode) {
    const auto table_start = static_cast<std::size_t>(
        reinterpret_cast<const unsigned char*>(&cell(before, layer, mode, 0)) -
        reinterpret_cast<const unsigned char*>(&before));
    const std::size_t table_end = table_start + key_count * sizeof(KeyEntry);
    const std::size_t load_key_start = offsetof(LayoutBlock, load_key);
    const std::size_t load_key_end = load_key_start + sizeof(std::int32_t);
    if (!same_bytes(before, after, 0, table_start) ||
        !same_bytes(before, after, table_end, load_key_start) ||
        !same_bytes(before, after, load_key_end, sizeof(LayoutBlock))) {
        fail("nothing written outside the table given and load_key");
    }
    if (after.load_key < 0 || after.load_key >= key_count) {
        fail("load_key is a key index");
    }
}

} // namespace
} // namespace hotaru

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hotaru;
    if (size < header_size + 4) {
        return 0;
    }
    const int layer = data[0] % layer_count;
    const int mode = data[1] % mode_count;
    const bool exchanged = (data[2] & 1) != 0;

    // The file: its byte-order mark and the header, then the units, 4094 at most.
    std::size_t units = (size - header_size) / 2;
    if (units > max_text_units - 2) {
        units = max_text_units - 2;
    }
    std::vector<unsigned char> bytes;
    for (char16_t unit : std::u16string_view(section_header)) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    for (std::size_t i = 0; i < units; ++i) {
        const bool line_end = data[header_size + 2 * i] == 0 && data[header_size + 2 * i + 1] == 0;
        bytes.push_back(line_end ? '\n' : data[header_size + 2 * i]);
        bytes.push_back(line_end ? 0 : data[header_size + 2 * i + 1]);
    }
    const SectionFile file = decode_section_file(bytes);
    SectionLines lines = section_lines(file, u"s", max_text_units);
    // The loader parses a section whose first line has at least two units.
    if (lines.line().size() < 2) {
        return 0;
    }

    static const RowKeys initial_keys = row_keys(initial_row_table);
    static const RowKeys exchanged_keys = row_keys(row_table_for(japanese_keyboard_type, 1));

    const LayoutBlock& before = pristine();
    LayoutBlock& after = working();

    const int highest =
        parse_section(lines, after, {layer, mode}, exchanged ? exchanged_keys : initial_keys);

    if (highest < 0 || highest > max_layer) {
        fail("the highest reference stays within 0..50");
    }
    check_table(before, after, layer, mode);
    check_outside_table(before, after, layer, mode);

    // Back to the pristine block for the next input.
    std::memcpy(&cell(after, layer, mode, 0), &cell(before, layer, mode, 0),
                key_count * sizeof(KeyEntry));
    after.load_key = before.load_key;
    return 0;
}
