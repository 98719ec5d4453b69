// Turns the text of one section of a layout file into output codes appended to the cells of
// the layer `load_layer` and the shift mode `load_mode` of the block.
#pragma once

#include <cstdint>
#include <string_view>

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

// What parsing a section body where the file holds it came to.
enum class InPlaceParse {
    absent, // no line, or a first line of one unit: nothing stored, as for a missing section
    parsed, // stored as parse_section stores the lines the reader hands out
    // A line the reader hands out otherwise (blanks, '=', a NUL, a comment): the cells of `mode`
    // may hold the start of the section, each code as parse_section stores it. Clear their counts
    // and parse the reader's lines instead; that stores every one of those bytes again.
    needs_reader,
};

// Parses the body of a section (the lines after its header, CR, LF or CRLF ending each) without
// the reader's copy, for the resident program. Once the section is known present, stores `mode`
// in load_mode, as the loader does before it hands a section to parse_section. body: its last
// unit ends a line, or a NUL follows it (the end of the file's text); it must fit the reader's
// buffer, as no line is cut here.
InPlaceParse parse_section_in_place(std::u16string_view body, int mode, LayoutBlock& block);

} // namespace hotaru
