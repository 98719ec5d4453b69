// Layer loading over a decoded layout file: the twelve shift-mode sections of layer 0 and of
// every numbered layer up to the highest one referenced, each present section handed to the
// row parser, and the section groups the file defines recorded in `mode_defined`.
#pragma once

#include <array>
#include <cstddef>

#include "block/layout_block.h"
#include "loader/load_report.h"
#include "loader/section_reader.h"

namespace hotaru {

// The mode_defined flag each ShiftMode sets.
inline constexpr std::array<int, mode_count> mode_defined_flag{0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8};

// The layers of a block that may hold counts, as this process knows it: layers 0..below-1. It is
// kept in the process's own memory and never read back from the block, which another process
// can write. A block adopted may hold counts in any layer; a section just created reads as zeros
// (fresh_section_layers), so a load clears nothing in it and touches only the pages it fills.
struct FilledLayers {
    int below = layer_count;
};
inline constexpr FilledLayers fresh_section_layers{0};

// Whether the cells of a layer may hold counts that a load must clear.
enum class LayerCounts { may_be_set, all_zero };

// Clears the flags, then reads layer 0 and layers 1.. up to the highest layer referenced, each
// exactly once, in increasing order; afterwards clears the layers that `filled` names and this
// load did not read, and records in `filled` the layers this load filled. The block ends as if
// every count had been cleared first. Returns the highest layer read. rows: the keyboard's row
// table. report: where the section reads and what the parser passes over are noted, or null
// (the resident program).
int load_all_layers(const SectionFile& file, LayoutBlock& block, FilledLayers& filled,
                    const RowTable& rows, LoadReport* report = nullptr);

// Whether any of the twelve sections of `layer` is present (a first line of at least two
// characters): a file without one for layer 0 has nothing the loader could read.
bool has_present_section(const SectionFile& file, int layer);

// Reads the twelve sections of one layer into its cells, the counts of each mode's cells cleared
// just before its section is read unless they are all zero already, and returns the highest
// layer they refer to (0 for none); keys: row_keys of the keyboard's row table.
int load_layer_sections(const SectionFile& file, int layer, LayoutBlock& block, const RowKeys& keys,
                        LayerCounts counts, LoadReport* report = nullptr);

} // namespace hotaru
