// Turns the lines of one section of a layout file into output codes appended to the cells of
// one layer and shift mode of the block.
#pragma once

#include <cstdint>

#include "block/layout_block.h"
#include "loader/load_report.h"
#include "loader/section_reader.h"

namespace hotaru {

// The table a section fills: a layer 0..max_layer and a shift mode 0..mode_count-1, which the
// caller keeps in range.
struct SectionTable {
    int layer = 0;
    int mode = 0;
};

// Reads the section's lines from the line at hand on, as far as the four rows reach, into the
// cells of `table`, and returns the highest layer the section refers to (0 when it refers to
// none). The block's load_key is left at the key of the last item started, as the block's
// readers know it; nothing here reads it. keys: the key of every row position, row_keys of the
// keyboard's row table. report: where what the parse passes over is noted, its offsets counted
// in the buffer the lines were cut for; or null (the resident program), which notes nothing.
int parse_section(SectionLines& lines, LayoutBlock& block, SectionTable table, const RowKeys& keys,
                  LoadReport* report = nullptr);

} // namespace hotaru
