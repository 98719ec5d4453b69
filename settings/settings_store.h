// The settings file "hotaru.ini" beside the executable, section "parameter".
#pragma once

#include "block/layout_block.h"

namespace hotaru {

// Reads the twelve keys into the block, loading the configured layout file on the way.
void load_settings(LayoutBlock& block);

// Writes the block's twelve settings back into a freshly written settings file.
void save_settings(const LayoutBlock& block);

} // namespace hotaru
