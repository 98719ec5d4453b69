#include "loader/layer_loader.h"

#include <algorithm>

#include "loader/section_parser.h"

namespace hotaru {
namespace {

// A thumb-shift flag of a group survives only while that group's no-shift flag is set.
void combine_group_flags(LayoutBlock& block) {
    for (int no_shift : {kana_group_flag, romaji_group_flag, alphanumeric_group_flag}) {
        block.mode_defined[no_shift + 1] &= block.mode_defined[no_shift];
    }
}

// Decided by the section's first line: a first line of one character counts as absent.
SectionPresence presence_of(const SectionLines& lines) {
    switch (lines.line().size()) {
    case 0:
        return SectionPresence::missing;
    case 1:
        return SectionPresence::single_character_first_line;
    default:
        return SectionPresence::present;
    }
}

// Sets the count of every cell of one layer and mode to 0; the code bytes are not touched.
void clear_cells(LayoutBlock& block, int layer, int mode) {
    for (KeyEntry& entry : block.entries[layer][mode]) {
        entry.count = 0;
    }
}

} // namespace

bool has_present_section(const SectionFile& file, int layer) {
    for (int mode = 0; mode < mode_count; ++mode) {
        if (presence_of(section_lines(file, layer, mode)) == SectionPresence::present) {
            return true;
        }
    }
    return false;
}

int load_layer_sections(const SectionFile& file, int layer, LayoutBlock& block, const RowKeys& keys,
                        LayerCounts counts, LoadReport* report) {
    // load_layer and load_mode show the block's readers the section being loaded; the parser is
    // told its table directly.
    block.load_layer = layer;
    int highest_reference = 0;
    for (int mode = 0; mode < mode_count; ++mode) {
        // Cleared just before the parser fills them, while they are fresh in the cache. Zeros are
        // not written over zeros: the pages of a fresh section stay untouched until filled.
        if (counts == LayerCounts::may_be_set) {
            clear_cells(block, layer, mode);
        }
        SectionLines lines = section_lines(file, layer, mode);
        const SectionPresence presence = presence_of(lines);
        if (report != nullptr) {
            report->sections.push_back({layer, mode, presence});
        }
        if (presence != SectionPresence::present) {
            continue;
        }
        block.load_mode = mode;
        highest_reference =
            std::max(highest_reference, parse_section(lines, block, {layer, mode}, keys, report));
        block.mode_defined[mode_defined_flag[mode]] = 1;
    }
    combine_group_flags(block);
    return highest_reference;
}

int load_all_layers(const SectionFile& file, LayoutBlock& block, FilledLayers& filled,
                    const RowTable& rows, LoadReport* report) {
    for (auto& flag : block.mode_defined) {
        flag = 0;
    }
    const RowKeys keys = row_keys(rows);
    const auto counts_of = [&](int layer) {
        return layer < filled.below ? LayerCounts::may_be_set : LayerCounts::all_zero;
    };
    int highest_layer = load_layer_sections(file, 0, block, keys, counts_of(0), report);
    // Reading a layer may raise the highest layer, so the bound is taken anew for every layer.
    for (int layer = 1; layer <= highest_layer; ++layer) {
        highest_layer = std::max(
            highest_layer, load_layer_sections(file, layer, block, keys, counts_of(layer), report));
    }
    for (int layer = highest_layer + 1; layer < filled.below; ++layer) {
        for (int mode = 0; mode < mode_count; ++mode) {
            clear_cells(block, layer, mode);
        }
    }
    filled.below = highest_layer + 1;
    return highest_layer;
}

} // namespace hotaru
