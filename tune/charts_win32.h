// The tool's two charts, drawn with GDI: wrong kana against the range for both continuation
// states, and the distribution of the thumb keys' overlaps in one stroke order. Both mark the
// current range and the suggested one.
#pragma once

#include <windows.h>

#include "tune/typing_analysis.h"

namespace hotaru {

enum class ChartKind : std::uint8_t { wrong_by_range, character_first, thumb_first };

struct ChartContent {
    ChartKind kind = ChartKind::wrong_by_range;
    const Analysis* analysis = nullptr; // null: nothing analysed yet
    ShiftSettings current;
};

// Registers the class the window's template names for its charts.
void register_chart_class(HINSTANCE instance);

// The chart shows `content`, which must outlive the chart or be replaced first.
void show_chart(HWND chart, const ChartContent* content);

} // namespace hotaru
