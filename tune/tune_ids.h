// Resource and control identifiers of hotaru-tune, shared by its resource script and its code.
#pragma once

#define IDI_TUNE 130
#define IDD_TUNE 200
#define IDC_PASSAGE_CHOICE 201
#define IDC_PASSAGE_FILE 202
#define IDC_PASSAGE_TEXT 203
#define IDC_TYPING_FIELD 204
#define IDC_ANALYSE 205
#define IDC_START_AGAIN 206
#define IDC_RECORDING_STATE 207
#define IDC_RESULT 208
#define IDC_RANGE_CHART 209
#define IDC_CHARACTER_FIRST_CHART 210
#define IDC_THUMB_FIRST_CHART 211
#define IDC_SUGGESTION 212
#define IDC_APPLY_SUGGESTION 213
#define IDC_CHARACTER_FIRST_CAPTION 214
#define IDC_THUMB_FIRST_CAPTION 215

// The window class of the charts, registered before the window is created.
#define TUNE_CHART_CLASS L"HotaruTuneChart"
