// Resource and control identifiers, shared by the resource script and the code.
#pragma once

// Icons.
#define IDI_HOOK_ON 130
#define IDI_HOOK_OFF 131

// Popup menu and its commands.
#define IDR_TRAY_MENU 132
#define IDM_RELOAD 32777
#define IDM_SETTINGS 32778
#define IDM_PAUSE 32779
#define IDM_ABOUT 104
#define IDM_EXIT 105

// Dialogs.
#define IDD_SETTINGS 133
#define IDD_LAYOUT_PAGE 135
#define IDD_THUMB_SHIFT_PAGE 137
#define IDD_ABOUT 142

// Settings dialog frame (OK is IDOK 1, キャンセル IDCANCEL 2).
#define IDC_APPLY 4
#define IDC_SETTINGS_TAB 32782

// Layout page.
#define IDC_LAYOUT_EDIT 32780
#define IDC_BROWSE 3
#define IDC_ALPHABET_KANA 1005
#define IDC_KEY_REPEAT 1006

// Thumb-shift page.
#define IDC_LEFT_KEY 1008
#define IDC_RIGHT_KEY 1009
#define IDC_LEFT_CONTINUATION 32784
#define IDC_RIGHT_CONTINUATION 1000
#define IDC_LEFT_ON 1012
#define IDC_RIGHT_ON 1013
#define IDC_LEFT_REPEAT 1014
#define IDC_RIGHT_REPEAT 1015
#define IDC_RANGE_LABEL 1001
#define IDC_RANGE_SLIDER 32783
#define IDC_ZERO_DELAY 1016

// The main window's tray notification message (WM_APP + 1).
#define WM_TRAY_NOTIFY 0x8001
