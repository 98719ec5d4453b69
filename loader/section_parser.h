// Turns the lines of one section of a layout file into output codes appended to the cells of
// the layer `load_layer` and the shift mode `load_mode` of the block.
#pragma once

#include <cstdint>

#include "block/layout_block.h"
#include "loader/load_report.h"
#include "loader/section_reader.h"

namespace hotaru {

// The highest layer referenced during the current load: reset by the loader, raised here.
extern std::int32_t highest_layer;

// Reads the section's lines from the line at hand on, as far as the four rows reach. A
// load_layer or load_mode outside the block's tables stores nothing; load_key is written, never
// read. keys: the key of every row position, row_keys(row_table). report: where what the parse
// passes over is noted, its offsets counted in the buffer the lines were cut for; or null (the
// resident program), which notes nothing.
void parse_section(SectionLines& lines, LayoutBlock& block, const RowKeys& keys,
                   LoadReport* report = nullptr);

} // namespace hotaru
