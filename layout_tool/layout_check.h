// The check of a layout file: loads it exactly as the resident program does and reports, with
// line numbers and the text concerned, everything the load ignores or cuts.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "block/layout_block.h"
#include "layout_tool/tool_text.h"
#include "loader/section_reader.h"

namespace hotaru {

// The keyboard the system reports; the key tables are set up for it as the resident program does.
struct KeyboardKind {
    int type = 0;
    int subtype = 0;
};

enum class CheckOutcome { clean, dropped };

struct LayoutCheck {
    std::string report;  // UTF-8 lines: the encoding, each finding, the summary
    std::string summary; // the closing line, without its line end
    CheckOutcome outcome;
    std::unique_ptr<LayoutBlock> block; // what the file loads into
};

// bytes: the file as the resident program reads it; end: whether the file goes on behind them.
LayoutCheck check_layout(std::span<const unsigned char> bytes, FileEnd end, KeyboardKind keyboard,
                         Language language);

} // namespace hotaru
