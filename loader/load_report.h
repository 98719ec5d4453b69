// What a load passes over, recorded for the layout tool's check. The resident program passes no
// report: its loading does no extra work and stays as it is.
#pragma once

#include <cstddef>
#include <vector>

namespace hotaru {

enum class ParseFindingKind {
    character_without_code, // a character without an output code; nothing is stored
    code_dropped,           // a code for a cell that already holds 50
    rest_of_item_skipped,   // the cell filled up: the rest of the item is passed over
    number_beyond_layers,   // a number above 50, or one too long for 32 bits: no effect
    layer_reference,        // a layer reference; `value` is the layer
    item_without_key,       // an item where the row has no key; `value`: row * 13 + position
    item_on_next_row,       // the line ran past the row's 13 items: this item starts the next row
    beyond_last_row,        // text after the fourth row, never read
    item_started,           // any item, an empty one too; `value`: row * 13 + position
};

// One finding in the section text of (layer, mode), which the parser got: `offset` and `length`
// count units from the text's first character.
struct ParseFinding {
    ParseFindingKind kind;
    int layer;
    int mode;
    std::size_t offset;
    std::size_t length;
    int value;
};

enum class SectionPresence {
    missing,                     // no such section, or no lines
    single_character_first_line, // counts as absent
    present,
};

// One section read of the load, in the order of reading.
struct SectionRead {
    int layer;
    int mode;
    SectionPresence presence;
};

struct LoadReport {
    std::vector<SectionRead> sections;
    std::vector<ParseFinding> findings;
};

} // namespace hotaru
