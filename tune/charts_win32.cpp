/*
 * Paints the tuning charts as a window class of their own: two lines of counts over the range
 * setting, or paired bars of overlap counts. show_chart leaves a pointer to the content in the
 * window, and each WM_PAINT reads it back and draws everything afresh. Both kinds of chart follow
 * one order: make the plot, place the marker labels, reserve the rows they take, and only then map
 * values to heights, because the vertical scale depends on those rows. Markers and legend go on
 * last, over the data.
 */
#include "tune/charts_win32.h"
#include "block/wide_text.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tune/chart_labels.h"
#include "tune/tune_ids.h"

namespace hotaru {
namespace {

constexpr COLORREF continuation_on_colour = RGB(0, 90, 200);
constexpr COLORREF continuation_off_colour = RGB(230, 120, 0);
constexpr COLORREF needed_colour = RGB(0, 90, 200);
constexpr COLORREF unwanted_colour = RGB(230, 120, 0);
constexpr COLORREF band_colour = RGB(214, 240, 214);
constexpr COLORREF suggestion_colour = RGB(0, 140, 60);
constexpr COLORREF current_colour = RGB(90, 90, 90);
constexpr COLORREF frame_colour = RGB(170, 170, 170);
constexpr COLORREF label_colour = RGB(60, 60, 60);

// The plot inside the chart: its frame, and below the frame's top the rows the marker labels
// take (see place_markers), so that no label covers anything plotted; values map onto the part
// beneath them.
struct Plot {
    RECT frame{};
    int data_top = 0;  // set by leave_room_for_labels, once the labels are placed
    int x_units = 100; // the horizontal axis runs 0..x_units, in percent
    // Divides in y(), so it must not be 0; both charts start their search for the maximum at 1,
    // which also covers data that is all zeros.
    int y_max = 1;
    int x(int value) const { return frame.left + MulDiv(value, frame.right - frame.left, x_units); }
    // Counts grow upwards from the frame's bottom, and y_max lands on data_top. With bottom 200,
    // data_top 40 and y_max 8, a count of 2 gives 200 - 2 * 160 / 8 = 160. Meaningful only after
    // leave_room_for_labels has set data_top.
    int y(int value) const { return frame.bottom - MulDiv(value, frame.bottom - data_top, y_max); }
};

void draw_text(HDC dc, int x, int y, const std::wstring& text, COLORREF colour, UINT align) {
    SetTextColor(dc, colour);
    SetTextAlign(dc, align);
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

void draw_line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour, int style, int width) {
    HPEN pen = CreatePen(style, width, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    // The pen has to leave the device context before it is deleted; GDI does not delete an object
    // that is still selected.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// FillRect leaves out the right and bottom edges of the rectangle, so callers add 1 where the last
// column has to be painted.
void fill(HDC dc, RECT rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

int text_height(HDC dc) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    return metrics.tmHeight;
}

// The room between a line and its label, and around the plot's labels: a quarter of a line.
int label_gap(HDC dc) {
    return std::max(3, text_height(dc) / 4);
}

int text_width(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// The plot within `client`: a row for the legend above it, the horizontal labels below it, room
// on the left for the vertical scale and on either side for the horizontal labels' halves.
Plot make_plot(HDC dc, const RECT& client, int x_units, int y_max, const wchar_t* unit) {
    const int line = text_height(dc);
    const int half_first = text_width(dc, L"0" + std::wstring(unit)) / 2;
    const int half_last = text_width(dc, L"100" + std::wstring(unit)) / 2;
    const int gap = label_gap(dc);
    Plot plot;
    plot.x_units = x_units;
    plot.y_max = y_max;
    // Everything is measured in the font selected into `dc`, so the plot scales with it. A text
    // height of 16 gives a gap of 4, and the frame then starts 20 pixels below the top of the
    // client area and ends 20 above its bottom.
    plot.frame = {
        client.left + std::max(text_width(dc, decimal_text(y_max)) + 2 * gap, half_first + gap),
        client.top + line + gap, client.right - half_last - gap, client.bottom - line - gap};
    return plot;
}

// The frame, the vertical scale and the horizontal labels. The scale's 0 stands above the
// bottom line of the frame, the horizontal labels below it, so the two never meet.
void draw_axes(HDC dc, const Plot& plot, int step, const wchar_t* unit) {
    // The hollow brush keeps Rectangle from painting over the band or the bars, which are already
    // on the chart when the axes are drawn.
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HPEN pen = CreatePen(PS_SOLID, 1, frame_colour);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    // Rectangle excludes its right and bottom coordinates; the added 1 puts those lines exactly on
    // frame.right and frame.bottom, where x() and y() map the ends of the axes.
    Rectangle(dc, plot.frame.left, plot.frame.top, plot.frame.right + 1, plot.frame.bottom + 1);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    const int gap = label_gap(dc);
    draw_text(dc, plot.frame.left - gap, plot.data_top - text_height(dc) / 2,
              decimal_text(plot.y_max), label_colour, TA_RIGHT | TA_TOP);
    draw_text(dc, plot.frame.left - gap, plot.frame.bottom, L"0", label_colour,
              TA_RIGHT | TA_BOTTOM);
    for (int value = 0; value <= 100; value += step) {
        draw_text(dc, plot.x(value), plot.frame.bottom + 2, decimal_text(value) + unit,
                  label_colour, TA_CENTER | TA_TOP);
    }
}

// A vertical marker and its label, which stands inside the frame in one of the label rows,
// beside the line.
struct Marker {
    int x;
    std::wstring label;
    COLORREF colour;
    int style;
};

struct PlacedMarker {
    Marker marker;
    RECT label;
};

// The current range's marker and, when it differs, the suggested one's, with their labels'
// places in the frame.
std::vector<PlacedMarker> place_markers(HDC dc, const Plot& plot, const ChartContent& content) {
    const std::optional<Suggestion>& suggestion = content.analysis->suggestion;
    const int current = content.current.range;
    std::vector<Marker> markers;
    // The suggestion goes in first, so its label gets first choice of place and the current marker
    // is drawn after it. When both ranges are equal, only the current marker is shown.
    if (suggestion && suggestion->range != current) {
        markers.push_back({plot.x(suggestion->range),
                           L"おすすめ " + decimal_text(suggestion->range), suggestion_colour,
                           PS_SOLID});
    }
    markers.push_back({plot.x(current), L"現在 " + decimal_text(current), current_colour, PS_DOT});
    std::vector<MarkerLabel> labels;
    for (const Marker& marker : markers) {
        labels.push_back({marker.x, text_width(dc, marker.label)});
    }
    const int line = text_height(dc);
    const std::vector<PlacedLabel> places =
        place_labels(labels, plot.frame.left, plot.frame.right, label_gap(dc));
    std::vector<PlacedMarker> result;
    for (std::size_t n = 0; n < markers.size(); ++n) {
        // Rows are one text height plus a pixel apart: with a height of 16, row 1 starts 17 pixels
        // below row 0.
        const int top = plot.frame.top + 1 + places[n].row * (line + 1);
        result.push_back(
            {markers[n], {places[n].left, top, places[n].left + labels[n].width, top + line}});
    }
    return result;
}

// The values start below the lowest label.
void leave_room_for_labels(HDC dc, Plot& plot, const std::vector<PlacedMarker>& markers) {
    // Works from the labels actually placed, so a chart whose labels all fit in the first row
    // keeps more height for its data. Placing them needs only x(), which does not use data_top,
    // and that is why it can come first.
    int lowest = plot.frame.top + 1;
    for (const PlacedMarker& placed : markers) {
        lowest = std::max(lowest, static_cast<int>(placed.label.bottom));
    }
    plot.data_top = lowest + label_gap(dc);
}

void draw_markers(HDC dc, const Plot& plot, const std::vector<PlacedMarker>& markers) {
    for (const PlacedMarker& placed : markers) {
        const Marker& marker = placed.marker;
        // The width has to stay 1, as GDI draws a dotted pen solid when it is wider. LineTo leaves
        // out its end point, so the marker stops just above the frame's bottom line.
        draw_line(dc, marker.x, plot.frame.top + 1, marker.x, plot.frame.bottom, marker.colour,
                  marker.style, 1);
        draw_text(dc, placed.label.left, placed.label.top, marker.label, marker.colour,
                  TA_LEFT | TA_TOP);
    }
}

void draw_legend(HDC dc, const RECT& client, const wchar_t* first, COLORREF first_colour,
                 const wchar_t* second, COLORREF second_colour) {
    const int right = client.right - 4;
    // Laid out from the right edge: the second entry is placed first, and its measured width tells
    // where the first one ends.
    draw_text(dc, right, 1, second, second_colour, TA_RIGHT | TA_TOP);
    draw_text(dc, right - text_width(dc, second) - 12, 1, first, first_colour, TA_RIGHT | TA_TOP);
}

void draw_wrong_by_range(HDC dc, const RECT& client, const ChartContent& content) {
    const Analysis& analysis = *content.analysis;
    // One maximum for both rows, so that the two lines share a scale and their heights can be
    // compared.
    int y_max = 1;
    for (const auto& row : analysis.wrong_by_range) {
        y_max = std::max(y_max, *std::max_element(row.begin(), row.end()));
    }
    Plot plot = make_plot(dc, client, max_range, y_max, L"");
    const std::vector<PlacedMarker> markers = place_markers(dc, plot, content);
    leave_room_for_labels(dc, plot, markers);
    if (const std::optional<Suggestion>& suggestion = analysis.suggestion) {
        // Filled before the axes and lines so that it lies behind them. The added 1 includes the
        // column of band_high, and a band whose two ends are equal still shows as one pixel
        // column.
        fill(dc,
             {plot.x(suggestion->band_low), plot.frame.top + 1, plot.x(suggestion->band_high) + 1,
              plot.frame.bottom},
             band_colour);
    }
    draw_axes(dc, plot, 10, L"");
    // Both lines equally wide, told apart by their colours; wide enough to see at any DPI.
    const int pen_width = std::max(2, text_height(dc) / 7);
    // Indexed by the same state as wrong_by_range: 0 is continuation off, 1 is on. The on line is
    // drawn second and covers the other where they coincide.
    const COLORREF colours[2] = {continuation_off_colour, continuation_on_colour};
    for (int state = 0; state < 2; ++state) {
        const auto& row = analysis.wrong_by_range[static_cast<std::size_t>(state)];
        POINT points[range_count];
        for (int range = 0; range < range_count; ++range) {
            points[range] = {plot.x(range), plot.y(row[static_cast<std::size_t>(range)])};
        }
        HPEN pen = CreatePen(PS_SOLID, pen_width, colours[state]);
        HGDIOBJ old = SelectObject(dc, pen);
        Polyline(dc, points, range_count);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    draw_markers(dc, plot, markers);
    draw_legend(dc, client, L"― 連続シフトあり", continuation_on_colour, L"― 連続シフトなし",
                continuation_off_colour);
}

void draw_overlaps(HDC dc, const RECT& client, const ChartContent& content) {
    const std::size_t order = static_cast<std::size_t>(content.kind == ChartKind::thumb_first
                                                           ? StrokeOrder::thumb_first
                                                           : StrokeOrder::character_first);
    const OverlapHistogram& needed = content.analysis->overlaps.needed[order];
    const OverlapHistogram& unwanted = content.analysis->overlaps.unwanted[order];
    int y_max = 1;
    for (int bucket = 0; bucket < overlap_buckets; ++bucket) {
        y_max = std::max({y_max, needed[static_cast<std::size_t>(bucket)],
                          unwanted[static_cast<std::size_t>(bucket)]});
    }
    Plot plot = make_plot(dc, client, overlap_buckets * 10, y_max, L"%");
    const std::vector<PlacedMarker> markers = place_markers(dc, plot, content);
    leave_room_for_labels(dc, plot, markers);
    for (int bucket = 0; bucket < overlap_buckets; ++bucket) {
        // Each bucket spans 10 percent, split between the two kinds: bucket 3 has its needed bar
        // from 30 to 35 and its unwanted bar from 35 to 40. The pixel taken off either side
        // separates neighbouring buckets. A count of 0 gives a rectangle without height, which
        // paints nothing.
        const int left = plot.x(bucket * 10) + 1;
        const int middle = plot.x(bucket * 10 + 5);
        const int right = plot.x(bucket * 10 + 10) - 1;
        fill(dc,
             {left, plot.y(needed[static_cast<std::size_t>(bucket)]), middle, plot.frame.bottom},
             needed_colour);
        fill(dc,
             {middle, plot.y(unwanted[static_cast<std::size_t>(bucket)]), right, plot.frame.bottom},
             unwanted_colour);
    }
    // Comes after the bars, so the frame's lines stay visible over them.
    draw_axes(dc, plot, 50, L"%");
    draw_markers(dc, plot, markers);
    draw_legend(dc, client, L"■要る", needed_colour, L"■要らない", unwanted_colour);
}

void paint(HWND chart) {
    PAINTSTRUCT paint_info;
    HDC dc = BeginPaint(chart, &paint_info);
    RECT client;
    GetClientRect(chart, &client);
    fill(dc, client, RGB(255, 255, 255));
    const auto font = reinterpret_cast<HFONT>(SendMessageW(GetParent(chart), WM_GETFONT, 0, 0));
    // Has to precede all drawing, since the text measurements that shape the plot use the selected
    // font. It is the parent window's font and is not deleted here; the old one goes back before
    // EndPaint.
    HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const auto* content =
        reinterpret_cast<const ChartContent*>(GetWindowLongPtrW(chart, GWLP_USERDATA));
    // The window's user data is zero until show_chart is first called, so a new chart shows the
    // hint, as does content without an analysis.
    if (content == nullptr || content->analysis == nullptr) {
        draw_text(dc, (client.left + client.right) / 2, (client.top + client.bottom) / 2 - 6,
                  L"打ってから「分析」を押すと、ここに表示されます", frame_colour,
                  TA_CENTER | TA_TOP);
    } else if (content->kind == ChartKind::wrong_by_range) {
        draw_wrong_by_range(dc, client, *content);
    } else {
        draw_overlaps(dc, client, *content);
    }
    SelectObject(dc, old_font);
    EndPaint(chart, &paint_info);
}

LRESULT CALLBACK chart_procedure(HWND chart, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT:
        paint(chart);
        return 0;
    case WM_ERASEBKGND:
        return 1; // painted whole in WM_PAINT
    default:
        return DefWindowProcW(chart, message, wparam, lparam);
    }
}

} // namespace

// Must run before a window of this class is created, including one that a dialog template names.
void register_chart_class(HINSTANCE instance) {
    WNDCLASSW chart_class{};
    // Drawn whole again at every new size: the plot follows the chart's size.
    chart_class.style = CS_HREDRAW | CS_VREDRAW;
    chart_class.lpfnWndProc = chart_procedure;
    chart_class.hInstance = instance;
    chart_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    chart_class.lpszClassName = TUNE_CHART_CLASS;
    RegisterClassW(&chart_class);
}

// Stores the pointer, not a copy: the content and its analysis must stay alive and in place until
// another call replaces them, as any later repaint reads them again. After changing the content in
// place, call this again to have it redrawn. Null brings back the hint. Nothing is erased first,
// because paint fills the whole client area itself.
void show_chart(HWND chart, const ChartContent* content) {
    SetWindowLongPtrW(chart, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(content));
    InvalidateRect(chart, nullptr, FALSE);
}

} // namespace hotaru
