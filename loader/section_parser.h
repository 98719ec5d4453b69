// Turns the text of one section of a layout file into output codes appended to the cells of
// the layer `load_layer` and the shift mode `load_mode` of the block.
#pragma once

#include <cstdint>

#include "block/layout_block.h"
#include "loader/load_report.h"

namespace hotaru {

// The highest layer referenced during the current load: reset by the loader, raised here.
extern std::int32_t highest_layer;

// text: lines each ending in one NUL, one more NUL after the last line. A load_layer or
// load_mode outside the block's tables stores nothing; load_key is written, never read.
// report: where what the parse passes over is noted, or null (the resident program), which notes
// nothing.
void parse_section(const char16_t* text, LayoutBlock& block, LoadReport* report = nullptr);

} // namespace hotaru
