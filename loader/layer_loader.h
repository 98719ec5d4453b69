// Layer loading over a decoded layout file: the twelve shift-mode sections of layer 0 and of
// every numbered layer up to the highest one referenced, each present section handed to the
// row parser, and the section groups the file defines recorded in `mode_defined`.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "block/layout_block.h"
#include "loader/load_report.h"
#include "loader/section_reader.h"

namespace hotaru {

// Units of the buffer every section is read into, terminators included.
inline constexpr std::size_t section_buffer_units = 4096;

// The section name of each ShiftMode, without the layer prefix.
inline constexpr std::array<std::u16string_view, mode_count> mode_section_names{
    u"シフト無し",         u"左親指シフト",         u"右親指シフト",         u"小指シフト",
    u"ローマ字シフト無し", u"ローマ字左親指シフト", u"ローマ字右親指シフト", u"ローマ字小指シフト",
    u"英数シフト無し",     u"英数左親指シフト",     u"英数右親指シフト",     u"英数小指シフト",
};

// The mode_defined flag each ShiftMode sets.
inline constexpr std::array<int, mode_count> mode_defined_flag{0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8};

// Clears the flags, the counts and highest_layer, then reads layer 0 and layers 1.. up to the
// highest layer referenced, each exactly once, in increasing order. report: where the section
// reads and what the parser passes over are noted, or null (the resident program).
void load_all_layers(const SectionFile& file, LayoutBlock& block, LoadReport* report = nullptr);

// Reads the twelve sections "<prefix><mode name>" of one layer into the cells of `layer`.
void load_layer_sections(const SectionFile& file, std::u16string_view prefix, int layer,
                         LayoutBlock& block, LoadReport* report = nullptr);

// The prefix of the section names of a layer: empty for layer 0, else its decimal digits.
std::u16string layer_prefix(int layer);

} // namespace hotaru
