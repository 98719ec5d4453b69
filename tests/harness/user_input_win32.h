// Driving another process's controls the way a user does: mouse clicks through SendInput at a
// control's screen position, typed characters, and the control messages whose answer is written
// through a pointer and which the system does not carry across processes (tab items), answered in
// a buffer inside that process.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace hotaru::e2e {

// A message sent with a time limit; 0 when the window did not answer in time.
LRESULT ask(HWND window, UINT message, WPARAM wparam = 0, LPARAM lparam = 0);

// The label of tab `index` of a tab control in another process.
std::wstring tab_label(HWND tab, int index);
// The screen rectangle of tab `index`.
RECT tab_screen_rect(HWND tab, int index);
// The text of item `index` of a combo box's list in another process.
std::wstring combo_item_text(HWND combo, int index);

// A left click of the mouse at a point of the screen, through the system's input queue.
void click_at(POINT screen_point);
// A click in the middle of tab `index`, as a user selects a tab.
void click_tab(HWND tab, int index);

// Characters typed into a window that has the keyboard focus in its own thread (WM_CHAR each).
void type_text(HWND window, std::wstring_view text);

// The direct child windows of `window` with the given class name.
std::vector<HWND> children_of_class(HWND window, std::wstring_view class_name);
// The first window below `window`, at any depth, with the given class name; null when none.
HWND find_descendant(HWND window, std::wstring_view class_name);

} // namespace hotaru::e2e
