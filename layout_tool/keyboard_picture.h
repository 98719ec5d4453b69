// A picture of a JIS keyboard as SVG: on every character key what it types alone, with the left
// thumb, with the right thumb and with Shift, in one section group of layer 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "block/layout_block.h"
#include "layout_tool/tool_text.h"

namespace hotaru {

// The three section groups; each holds four shift modes from its first one on: no shift, left
// thumb, right thumb, little finger.
enum class SectionGroup { kana, romaji, alphanumeric };

// "kana", "romaji" or "alnum".
std::optional<SectionGroup> section_group_named(std::string_view name);

// The group's first shift mode, its no-shift section.
int first_mode(SectionGroup group);

// Whether the file defines the group, as the loader records it: by the group's no-shift
// section. A group without one is never converted with.
bool group_defined(const LayoutBlock& block, SectionGroup group);

// layout_path: shown in the title as given (UTF-8).
std::string keyboard_picture(const LayoutBlock& block, SectionGroup group,
                             std::string_view layout_path, Language language);

} // namespace hotaru
