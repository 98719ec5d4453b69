#include "loader/layer_loader.h"

#include <iterator>

#include "loader/section_parser.h"

namespace hotaru {
namespace {

// A thumb-shift flag of a group survives only while that group's no-shift flag is set.
void combine_group_flags(LayoutBlock& block) {
    for (int no_shift : {kana_group_flag, romaji_group_flag, alphanumeric_group_flag}) {
        block.mode_defined[no_shift + 1] &= block.mode_defined[no_shift];
    }
}

SectionPresence presence_of(const char16_t* buffer) {
    if (buffer[0] == 0) {
        return SectionPresence::missing;
    }
    return buffer[1] == 0 ? SectionPresence::single_character_first_line : SectionPresence::present;
}

// Sets the count of every cell of one layer and mode to 0; the code bytes are not touched.
void clear_cells(LayoutBlock& block, int layer, int mode) {
    for (KeyEntry& entry : block.entries[layer][mode]) {
        entry.count = 0;
    }
}

} // namespace

bool has_present_section(const SectionFile& file, int layer) {
    // The first two units decide presence, and a buffer this small holds them.
    char16_t start[4];
    for (int mode = 0; mode < mode_count; ++mode) {
        read_section(file, layer, mode, start, std::size(start));
        if (presence_of(start) == SectionPresence::present) {
            return true;
        }
    }
    return false;
}

void load_layer_sections(const SectionFile& file, int layer, LayoutBlock& block,
                         LoadReport* report) {
    block.load_layer = layer;
    char16_t buffer[section_buffer_units];
    for (int mode = 0; mode < mode_count; ++mode) {
        // Cleared just before the parser fills them, while they are fresh in the cache.
        clear_cells(block, layer, mode);
        // Without a report, a section is parsed where the file holds it whenever its lines are
        // what the reader would hand out, and all of them fit the buffer.
        const std::u16string_view body = section_body(file, layer, mode);
        if (report == nullptr && body.size() + 2 < section_buffer_units) {
            const InPlaceParse parse = parse_section_in_place(body, mode, block);
            if (parse == InPlaceParse::absent) {
                continue;
            }
            if (parse == InPlaceParse::parsed) {
                block.mode_defined[mode_defined_flag[mode]] = 1;
                continue;
            }
            clear_cells(block, layer, mode);
        }
        read_section(file, layer, mode, buffer, section_buffer_units);
        if (report != nullptr) {
            report->sections.push_back({layer, mode, presence_of(buffer)});
        }
        // A first line of a single character counts as absent, like a missing section.
        if (buffer[0] == 0 || buffer[1] == 0) {
            continue;
        }
        block.load_mode = mode;
        parse_section(buffer, block, report);
        block.mode_defined[mode_defined_flag[mode]] = 1;
    }
    combine_group_flags(block);
}

void load_all_layers(const SectionFile& file, LayoutBlock& block, FilledLayers& filled,
                     LoadReport* report) {
    for (auto& flag : block.mode_defined) {
        flag = 0;
    }
    highest_layer = 0;
    load_layer_sections(file, 0, block, report);
    // Reading a layer may raise highest_layer, so the bound is read anew for every layer.
    for (int layer = 1; layer <= highest_layer; ++layer) {
        load_layer_sections(file, layer, block, report);
    }
    for (int layer = highest_layer + 1; layer < filled.below; ++layer) {
        for (int mode = 0; mode < mode_count; ++mode) {
            clear_cells(block, layer, mode);
        }
    }
    filled.below = highest_layer + 1;
}

} // namespace hotaru
