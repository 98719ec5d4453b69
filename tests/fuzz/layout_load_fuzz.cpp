// Every byte string is a layout file: decoded, loaded into a block that still holds another
// layout, and checked: counts within 50, flags 0 or 1, the highest layer within 0..50, and the
// layers above it left empty, since they were cleared and never read. The inputs are also loaded
// one after the other into one block that keeps what the loads before filled, which must end
// byte for byte as a load that clears every count first, and as a load with a report, which
// reads every section through the reader's buffer where the others parse most sections where the
// file holds them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "block/layout_block.h"
#include "loader/layer_loader.h"
#include "loader/section_parser.h"
#include "loader/section_reader.h"

namespace hotaru {
namespace {

void fail(const char* invariant) {
    std::fprintf(stderr, "loading broke an invariant: %s\n", invariant);
    std::abort();
}

std::unique_ptr<LayoutBlock> fresh_block() {
    auto fresh = std::make_unique<LayoutBlock>();
    fill_scan_to_key(*fresh);
    return fresh;
}

// A block whose cells are full and whose flags are set, so that anything not cleared shows.
LayoutBlock& block() {
    static const std::unique_ptr<LayoutBlock> block = fresh_block();
    return *block;
}

// The block of the loads one after the other, and what they filled.
LayoutBlock& sequence_block() {
    static const std::unique_ptr<LayoutBlock> block = fresh_block();
    return *block;
}
FilledLayers sequence_filled;

// The block of the loads with a report.
LayoutBlock& reader_block() {
    static const std::unique_ptr<LayoutBlock> block = fresh_block();
    return *block;
}

void fill_previous_layout(LayoutBlock& b) {
    for (auto& layer : b.entries) {
        for (auto& mode : layer) {
            for (KeyEntry& entry : mode) {
                entry.count = max_codes;
            }
        }
    }
    for (auto& flag : b.mode_defined) {
        flag = 1;
    }
}

void check(const LayoutBlock& b, int highest_layer) {
    if (highest_layer < 0 || highest_layer > max_layer) {
        fail("highest_layer within 0..50");
    }
    if (b.load_layer != highest_layer) {
        fail("the last layer read is the highest one");
    }
    for (int layer = 0; layer < layer_count; ++layer) {
        for (int mode = 0; mode < mode_count; ++mode) {
            for (int key = 0; key < key_count; ++key) {
                const std::uint32_t count = cell(b, layer, mode, key).count;
                if (count > static_cast<std::uint32_t>(max_codes)) {
                    fail("count within 50");
                }
                if (layer > highest_layer && count != 0) {
                    fail("layers above highest_layer stay empty");
                }
            }
        }
    }
    for (std::uint8_t flag : b.mode_defined) {
        if (flag > 1) {
            fail("mode_defined flags 0 or 1");
        }
    }
}

} // namespace
} // namespace hotaru

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hotaru;
    const SectionFile file = decode_section_file(std::span<const unsigned char>(data, size));
    LayoutBlock& b = block();
    fill_previous_layout(b);
    FilledLayers adopted;
    check(b, load_all_layers(file, b, adopted, initial_row_table));

    // The same start for both: the sequence block as the earlier inputs left it.
    LayoutBlock& sequence = sequence_block();
    std::memcpy(&b, &sequence, sizeof(LayoutBlock));
    FilledLayers cleared_first;
    load_all_layers(file, b, cleared_first, initial_row_table);
    LayoutBlock& reader = reader_block();
    std::memcpy(&reader, &sequence, sizeof(LayoutBlock));
    FilledLayers reader_filled = sequence_filled;
    const int highest_without_report =
        load_all_layers(file, sequence, sequence_filled, initial_row_table);
    if (std::memcmp(&b, &sequence, sizeof(LayoutBlock)) != 0) {
        fail("a load that clears only the filled layers ends as one that clears everything");
    }
    LoadReport report;
    if (load_all_layers(file, reader, reader_filled, initial_row_table, &report) !=
            highest_without_report ||
        std::memcmp(&reader, &sequence, sizeof(LayoutBlock)) != 0) {
        fail("a load with a report ends as one without");
    }
    return 0;
}
