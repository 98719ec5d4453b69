#include "tune/charts_win32.h"
#include "block/wide_text.h"

#include <algorithm>
#include <string>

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

// The plot area inside the chart and the mapping of values onto it.
struct Plot {
    RECT area{};
    int x_units = 100; // the horizontal axis runs 0..x_units
    int y_max = 1;
    int x(int value) const { return area.left + MulDiv(value, area.right - area.left, x_units); }
    int y(int value) const { return area.bottom - MulDiv(value, area.bottom - area.top, y_max); }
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
    SelectObject(dc, old);
    DeleteObject(pen);
}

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

// The frame, the vertical scale and the horizontal labels.
void draw_axes(HDC dc, const Plot& plot, int step, const wchar_t* unit) {
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HPEN pen = CreatePen(PS_SOLID, 1, frame_colour);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    Rectangle(dc, plot.area.left, plot.area.top, plot.area.right + 1, plot.area.bottom + 1);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    const int half = text_height(dc) / 2;
    draw_text(dc, plot.area.left - 3, plot.area.top - half, decimal_text(plot.y_max), label_colour,
              TA_RIGHT | TA_TOP);
    draw_text(dc, plot.area.left - 3, plot.area.bottom - half, L"0", label_colour,
              TA_RIGHT | TA_TOP);
    for (int value = 0; value <= 100; value += step) {
        draw_text(dc, plot.x(value), plot.area.bottom + 2, decimal_text(value) + unit, label_colour,
                  TA_CENTER | TA_TOP);
    }
}

// A vertical marker at `value` with its label above the plot, left or right of the line, so
// that it hides nothing plotted.
void draw_marker(HDC dc, const Plot& plot, int value, const std::wstring& label, COLORREF colour,
                 int style, bool label_left) {
    const int x = plot.x(value);
    draw_line(dc, x, plot.area.top - text_height(dc), x, plot.area.bottom, colour, style, 1);
    draw_text(dc, label_left ? x - 3 : x + 3, plot.area.top - text_height(dc) - 1, label, colour,
              (label_left ? TA_RIGHT : TA_LEFT) | TA_TOP);
}

void draw_markers(HDC dc, const Plot& plot, const ChartContent& content) {
    const std::optional<Suggestion>& suggestion = content.analysis->suggestion;
    const int current = content.current.range;
    if (suggestion && suggestion->range != current) {
        const bool suggestion_left = suggestion->range < current;
        draw_marker(dc, plot, suggestion->range, L"おすすめ " + decimal_text(suggestion->range),
                    suggestion_colour, PS_SOLID, suggestion_left);
        draw_marker(dc, plot, current, L"現在 " + decimal_text(current), current_colour, PS_DOT,
                    !suggestion_left);
    } else {
        draw_marker(dc, plot, current, L"現在 " + decimal_text(current), current_colour, PS_DOT,
                    current > 50);
    }
}

void draw_legend(HDC dc, const RECT& client, const wchar_t* first, COLORREF first_colour,
                 const wchar_t* second, COLORREF second_colour) {
    SIZE size{};
    GetTextExtentPoint32W(dc, second, static_cast<int>(wcslen(second)), &size);
    const int right = client.right - 4;
    draw_text(dc, right, 1, second, second_colour, TA_RIGHT | TA_TOP);
    draw_text(dc, right - size.cx - 12, 1, first, first_colour, TA_RIGHT | TA_TOP);
}

void draw_wrong_by_range(HDC dc, const RECT& client, const ChartContent& content) {
    const Analysis& analysis = *content.analysis;
    const int line = text_height(dc);
    Plot plot;
    plot.area = {client.left + 30, client.top + 2 * line + 4, client.right - 16,
                 client.bottom - line - 4};
    for (const auto& row : analysis.wrong_by_range) {
        plot.y_max = std::max(plot.y_max, *std::max_element(row.begin(), row.end()));
    }
    if (const std::optional<Suggestion>& suggestion = analysis.suggestion) {
        fill(dc,
             {plot.x(suggestion->band_low), plot.area.top, plot.x(suggestion->band_high) + 1,
              plot.area.bottom},
             band_colour);
    }
    draw_axes(dc, plot, 10, L"");
    const COLORREF colours[2] = {continuation_off_colour, continuation_on_colour};
    for (int state = 0; state < 2; ++state) {
        const auto& row = analysis.wrong_by_range[static_cast<std::size_t>(state)];
        POINT points[range_count];
        for (int range = 0; range < range_count; ++range) {
            points[range] = {plot.x(range), plot.y(row[static_cast<std::size_t>(range)])};
        }
        HPEN pen = CreatePen(PS_SOLID, state == 1 ? 2 : 1, colours[state]);
        HGDIOBJ old = SelectObject(dc, pen);
        Polyline(dc, points, range_count);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    draw_markers(dc, plot, content);
    draw_legend(dc, client, L"― 連続シフトあり", continuation_on_colour, L"― 連続シフトなし",
                continuation_off_colour);
}

void draw_overlaps(HDC dc, const RECT& client, const ChartContent& content) {
    const std::size_t order = static_cast<std::size_t>(content.kind == ChartKind::thumb_first
                                                           ? StrokeOrder::thumb_first
                                                           : StrokeOrder::character_first);
    const OverlapHistogram& needed = content.analysis->overlaps.needed[order];
    const OverlapHistogram& unwanted = content.analysis->overlaps.unwanted[order];
    const int line = text_height(dc);
    Plot plot;
    plot.area = {client.left + 24, client.top + 2 * line + 4, client.right - 14,
                 client.bottom - line - 4};
    plot.x_units = overlap_buckets * 10;
    for (int bucket = 0; bucket < overlap_buckets; ++bucket) {
        plot.y_max = std::max({plot.y_max, needed[static_cast<std::size_t>(bucket)],
                               unwanted[static_cast<std::size_t>(bucket)]});
    }
    for (int bucket = 0; bucket < overlap_buckets; ++bucket) {
        const int left = plot.x(bucket * 10) + 1;
        const int middle = plot.x(bucket * 10 + 5);
        const int right = plot.x(bucket * 10 + 10) - 1;
        fill(dc, {left, plot.y(needed[static_cast<std::size_t>(bucket)]), middle, plot.area.bottom},
             needed_colour);
        fill(dc,
             {middle, plot.y(unwanted[static_cast<std::size_t>(bucket)]), right, plot.area.bottom},
             unwanted_colour);
    }
    draw_axes(dc, plot, 50, L"%");
    draw_markers(dc, plot, content);
    draw_legend(dc, client, L"■要る", needed_colour, L"■要らない", unwanted_colour);
}

void paint(HWND chart) {
    PAINTSTRUCT paint_info;
    HDC dc = BeginPaint(chart, &paint_info);
    RECT client;
    GetClientRect(chart, &client);
    fill(dc, client, RGB(255, 255, 255));
    const auto font = reinterpret_cast<HFONT>(SendMessageW(GetParent(chart), WM_GETFONT, 0, 0));
    HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const auto* content =
        reinterpret_cast<const ChartContent*>(GetWindowLongPtrW(chart, GWLP_USERDATA));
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

void register_chart_class(HINSTANCE instance) {
    WNDCLASSW chart_class{};
    chart_class.lpfnWndProc = chart_procedure;
    chart_class.hInstance = instance;
    chart_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    chart_class.lpszClassName = TUNE_CHART_CLASS;
    RegisterClassW(&chart_class);
}

void show_chart(HWND chart, const ChartContent* content) {
    SetWindowLongPtrW(chart, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(content));
    InvalidateRect(chart, nullptr, FALSE);
}

} // namespace hotaru
