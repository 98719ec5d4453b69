// Every byte string is a layout file: decoded, loaded into a block that still holds another
// layout, and checked: counts within 50, flags 0 or 1, highest_layer within 0..50, and the
// layers above it left empty, since they were cleared and never read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// A block whose cells are full and whose flags are set, so that anything not cleared shows.
LayoutBlock& block() {
    static const std::unique_ptr<LayoutBlock> block = [] {
        auto fresh = std::make_unique<LayoutBlock>();
        fill_scan_to_key(*fresh);
        return fresh;
    }();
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

void check(const LayoutBlock& b) {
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
    LayoutBlock& b = block();
    fill_previous_layout(b);
    load_all_layers(decode_section_file(std::span<const unsigned char>(data, size)), b);
    check(b);
    return 0;
}
