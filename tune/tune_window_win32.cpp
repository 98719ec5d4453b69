/*
 * Runs the practice dialog from opening to close and keeps everything it works on in one
 * process-wide state. A chosen passage is turned into the kana to type; key events posted by the
 * recorder thread are collected while the typing field has the focus; the analysis button reads
 * the settings in effect again, judges the recording against the passage and fills the result
 * text, the three charts and the suggestion. Applying the suggestion writes it to the settings
 * file and repeats the analysis. Settings must be loaded before a passage is made or a chart
 * shown, since both read the layout block. The controls are placed from positions measured once at
 * creation.
 */
#include "tune/tune_window_win32.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "block/wide_text.h"
#include "dialog/open_file_dialog_win32.h"
#include "loader/section_reader.h"
#include "tune/charts_win32.h"
#include "tune/key_recorder_win32.h"
#include "tune/passages.h"
#include "tune/tune_ids.h"
#include "tune/tune_settings_win32.h"
#include "tune/window_layout.h"

namespace hotaru {
namespace {

// Bytes of a passage file read at most; a passage is cut at max_passage_kana kana anyway.
constexpr DWORD max_passage_file_bytes = 1024 * 1024;

// The window's process-wide state.
struct TuneWindow {
    // Set first in initialise, because item and every text or layout helper look their controls up
    // through it.
    HWND window = nullptr;
    SettingsInEffect settings; // read again for every analysis: the one block the tool holds
    // True only when a layout is loaded and has a thumb shift. make_passage and analyse are called
    // only while it holds.
    bool analysable = false;
    std::u16string file_text; // the text of the passage file, once one is chosen
    Passage passage;
    // Cleared together with the typing field, so both start at the same key; record stops it at
    // max_recorded_events.
    std::vector<KeyEvent> recording;
    // The charts keep a pointer to the value in here, so show_charts has to follow whenever it is
    // filled or reset.
    std::optional<Analysis> analysis;
    // Held in the process-wide state because show_chart keeps the address: the content must
    // outlive the chart controls.
    ChartContent charts[3];
    bool recorder_running = false;
};

TuneWindow tune;

// The template's margin around its controls, in dialog units.
constexpr int template_margin = 7;

// How the controls follow the window's size; every other control stays where it is.
struct LaidControl {
    int id;
    Across across;
    Down down;
};
// The position in this table is also the index into first_layout.boxes: take_first_layout fills
// the boxes and lay_out reads them in this order.
constexpr LaidControl laid_controls[] = {
    {IDC_PASSAGE_TEXT, Across::stretches, Down::stays},
    {IDC_TYPING_FIELD, Across::stretches, Down::stays},
    {IDC_RECORDING_STATE, Across::stretches, Down::stays},
    {IDC_RESULT, Across::stretches, Down::stays},
    {IDC_RANGE_CHART, Across::stretches, Down::upper_chart},
    {IDC_CHARACTER_FIRST_CAPTION, Across::left_half, Down::below_upper_chart},
    {IDC_THUMB_FIRST_CAPTION, Across::right_half, Down::below_upper_chart},
    {IDC_CHARACTER_FIRST_CHART, Across::left_half, Down::lower_charts},
    {IDC_THUMB_FIRST_CHART, Across::right_half, Down::lower_charts},
    {IDC_SUGGESTION, Across::stretches, Down::follows_bottom},
    {IDC_APPLY_SUGGESTION, Across::follows_right, Down::follows_bottom},
    {IDCANCEL, Across::follows_right, Down::follows_bottom},
};

// The size the template gives the window, which is also its least, and where its controls
// stand in it; taken when the window is created. It fits a 1366 x 768 screen at 120 DPI; made
// larger, the charts grow. A screen too small for it makes the window smaller at its creation:
// the charts shrink then, so that the buttons below them stay in sight.
struct FirstLayout {
    // Windows sends size messages while the dialog is still being created. Until this is set,
    // lay_out and the minimum-size answer do nothing, as there is nothing measured to work from.
    bool taken = false;
    SIZE client{};
    SIZE window{};
    // In client coordinates. Every later layout starts from these boxes and not from the last one,
    // so repeated resizing adds up no rounding errors.
    Box boxes[std::size(laid_controls)];
};
FirstLayout first_layout;

HWND item(int id) {
    return GetDlgItem(tune.window, id);
}

void set_text(int id, const std::wstring& text) {
    SetWindowTextW(item(id), text.c_str());
}

// The buffer has one place more than the reported length for the terminating null, and is then cut
// to the count really copied. A text of 5 characters gets 6 places, GetWindowTextW returns 5, and
// the string ends up 5 long without the null.
std::wstring window_text(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring continuation_text(const ShiftSettings& settings) {
    if (settings.left_continuation && settings.right_continuation) {
        return L"連続シフトあり";
    }
    if (!settings.left_continuation && !settings.right_continuation) {
        return L"連続シフトなし";
    }
    return settings.left_continuation ? L"連続シフトは左だけ" : L"連続シフトは右だけ";
}

std::wstring setting_text(int range, const std::wstring& continuation) {
    return L"範囲 " + decimal_text(range) + L"・" + continuation;
}

// Needs tune.settings.block, so load_layout_and_settings must have run once. settings_in_effect
// returns a block even when no layout could be loaded, which is why the charts can be shown then
// too.
ShiftSettings current_settings() {
    return shift_settings_of(*tune.settings.block);
}

void show_recording_state() {
    std::wstring text = L"記録したキー操作：" + decimal_text(tune.recording.size());
    if (tune.recording.size() == max_recorded_events) {
        text += L"（これ以上は記録しません）";
    }
    // A recorder that did not start replaces the count altogether, since a count of 0 would look
    // as if keys were awaited.
    if (!tune.recorder_running) {
        text = L"キー操作を記録できません。";
    }
    set_text(IDC_RECORDING_STATE, text);
}

// Gives all three charts the same analysis and current settings. Without an analysis the pointer
// is null, which the charts take as nothing analysed yet.
void show_charts() {
    const Analysis* analysis = tune.analysis ? &*tune.analysis : nullptr;
    const int ids[3] = {IDC_RANGE_CHART, IDC_CHARACTER_FIRST_CHART, IDC_THUMB_FIRST_CHART};
    const ChartKind kinds[3] = {ChartKind::wrong_by_range, ChartKind::character_first,
                                ChartKind::thumb_first};
    for (int i = 0; i < 3; ++i) {
        tune.charts[i] = {kinds[i], analysis, current_settings()};
        show_chart(item(ids[i]), &tune.charts[i]);
    }
}

void show_analysis() {
    show_charts();
    // Disabled before anything else, so that both early returns below leave it disabled; only a
    // suggestion that differs from the current setting enables it at the end.
    EnableWindow(item(IDC_APPLY_SUGGESTION), FALSE);
    if (!tune.analysis) {
        set_text(IDC_RESULT, L"");
        set_text(IDC_SUGGESTION, L"");
        return;
    }
    const Analysis& analysis = *tune.analysis;
    const ShiftSettings current = current_settings();
    const wchar_t* const source =
        tune.settings.source == SettingsSource::resident_program
            ? L"\n　ほたる64 が今使っている設定です。"
            : L"\n　ほたる64 が起動していないので、hotaru.ini の設定です。";
    // The first number is the kana typed right: with 40 judged and 3 wrong at the current setting
    // the line shows 37 / 40. Wrong, missed and extra keys are listed apart from it.
    set_text(IDC_RESULT, L"今の設定（" + setting_text(current.range, continuation_text(current)) +
                             L"）で正しく打てたかな：" +
                             decimal_text(analysis.judged - analysis.wrong_at_current) + L" / " +
                             decimal_text(analysis.judged) + source +
                             L"\n打ち間違い（分析から除きました）：違うキー " +
                             decimal_text(analysis.wrong_keys) + L"・抜けたキー " +
                             decimal_text(analysis.missed_keys) + L"・余分なキー " +
                             decimal_text(analysis.extra_keys));
    if (!analysis.suggestion) {
        set_text(IDC_SUGGESTION, L"上の文のかなを打ってから分析してください。");
        return;
    }
    const Suggestion& suggestion = *analysis.suggestion;
    const ShiftSettings suggested = shift_settings(suggestion.range, suggestion.continuation);
    const std::wstring band =
        decimal_text(suggestion.band_low) + L"〜" + decimal_text(suggestion.band_high);
    std::wstring text = L"おすすめ：" +
                        setting_text(suggestion.range, continuation_text(suggested)) +
                        (suggestion.wrong == 0 ? L"（範囲 " + band + L" で誤りなし）"
                                               : L"（範囲 " + band + L" で誤りが最も少ない " +
                                                     decimal_text(suggestion.wrong) + L" 字）");
    // Compares both thumbs separately, because the current settings may have continuation on for
    // one thumb only. When all three values agree, applying would change nothing and the button
    // stays disabled.
    const bool same = suggested.range == current.range &&
                      suggested.left_continuation == current.left_continuation &&
                      suggested.right_continuation == current.right_continuation;
    // Both cases begin with a line break, so the first line holds the recommendation alone.
    // apply_suggestion relies on this when it replaces everything after that line.
    text += same ? L"\n今の設定のままで打てます。" : L"\n";
    text += L"零遅延モードなら 100 字に " +
            decimal_text(static_cast<int>(suggestion.replacements_per_100_kana + 0.5)) +
            L" 回、押した字が置き換わります。";
    set_text(IDC_SUGGESTION, text);
    EnableWindow(item(IDC_APPLY_SUGGESTION), same ? FALSE : TRUE);
}

// A new practice: the field and the recording start empty.
void start_again() {
    tune.recording.clear();
    tune.analysis.reset();
    SetWindowTextW(item(IDC_TYPING_FIELD), L"");
    // Puts the recorder's hook in front again before the first key of the new practice.
    renew_key_recorder();
    show_recording_state();
    show_analysis();
    // record drops keys struck while another control has the focus, so typing can begin at once
    // only with the focus here.
    SetFocus(item(IDC_TYPING_FIELD));
}

// Makes the passage with the layout loaded last and starts a new practice, as a recording belongs
// to the passage it was typed for. The text may be a view of tune.file_text, which must therefore
// stay unchanged during the call. Without an analysable layout the passage is empty.
void use_passage(std::u16string_view text) {
    tune.passage = tune.analysable ? make_passage(*tune.settings.block, text) : Passage{};
    std::wstring shown;
    for (const NeededKana& kana : tune.passage.kana) {
        shown += static_cast<wchar_t>(kana.kana);
    }
    if (tune.passage.left_out > 0) {
        shown += L"\n（配列で一打で打てない " + decimal_text(tune.passage.left_out) +
                 L" 字を除きました）";
    }
    set_text(IDC_PASSAGE_TEXT, shown);
    start_again();
}

void choose_passage() {
    const auto index =
        static_cast<std::size_t>(SendMessageW(item(IDC_PASSAGE_CHOICE), CB_GETCURSEL, 0, 0));
    // The practice passages come first in the list and the file after them: with three passages, 0
    // to 2 pick a passage and 3 the file. CB_ERR for no selection becomes a huge index in the cast
    // and also leads to the file text, which is empty until a file is chosen.
    use_passage(index < practice_passages.size() ? practice_passages[index].text
                                                 : std::u16string_view(tune.file_text));
}

// The whole file, or its first max_passage_file_bytes; none when it cannot be read.
std::optional<std::vector<unsigned char>> read_passage_file(const wchar_t* path, FileEnd& end) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    // The one byte more than the limit shows whether the file goes on. A file of exactly 1,048,576
    // bytes counts as whole; one byte longer fills the buffer and counts as cut, and the resize
    // below drops that extra byte.
    std::vector<unsigned char> bytes(max_passage_file_bytes + 1);
    DWORD read = 0;
    const BOOL done =
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    if (!done) {
        return std::nullopt;
    }
    end = read > max_passage_file_bytes ? FileEnd::cut : FileEnd::whole;
    bytes.resize(std::min<DWORD>(read, max_passage_file_bytes));
    return bytes;
}

// Nothing of the current practice is touched until the new file has given at least one kana the
// layout can type. Cancelling, a read failure or a text without such kana leaves passage,
// recording and list as they were.
void choose_passage_file() {
    wchar_t path[MAX_PATH] = L"";
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = tune.window;
    request.lpstrFilter = L"テキスト ファイル (*.txt)\0*.txt\0すべてのファイル (*.*)\0*.*\0";
    request.lpstrFile = path;
    request.nMaxFile = MAX_PATH;
    request.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!show_open_dialog(request)) {
        return;
    }
    FileEnd end = FileEnd::whole;
    const std::optional<std::vector<unsigned char>> bytes = read_passage_file(path, end);
    const std::u16string text = bytes ? decode_section_file(*bytes, end).text : std::u16string();
    // analysable is tested first, so make_passage is not called with a layout it cannot use. An
    // unreadable file arrives here as an empty text and is told apart by bytes in the message.
    if (!tune.analysable || make_passage(*tune.settings.block, text).kana.empty()) {
        MessageBoxW(tune.window,
                    bytes ? L"このファイルには、配列で打てるかながありません。"
                          : L"このファイルを読めませんでした。",
                    L"ほたる64 同時打鍵チューナー", MB_OK | MB_ICONWARNING);
        return;
    }
    tune.file_text = text;
    const HWND choice = item(IDC_PASSAGE_CHOICE);
    const auto file_item = static_cast<WPARAM>(practice_passages.size());
    // The list holds at most one file entry, behind the practice passages. With three passages, a
    // count of 4 means an earlier file stands at index 3 and is removed first. This counts on the
    // list keeping the order of insertion.
    if (SendMessageW(choice, CB_GETCOUNT, 0, 0) > static_cast<LRESULT>(file_item)) {
        SendMessageW(choice, CB_DELETESTRING, file_item, 0);
    }
    // nFileOffset is where the file name starts within the path: 9 for C:\texts\a.txt, so the
    // label shows a.txt.
    const std::wstring label = std::wstring(L"ファイル：") + (path + request.nFileOffset);
    SendMessageW(choice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    SendMessageW(choice, CB_SETCURSEL, file_item, 0);
    // Called directly because CB_SETCURSEL sends no CBN_SELCHANGE, so choose_passage would not run
    // by itself.
    use_passage(tune.file_text);
}

// The settings in effect read again, with the layout; says so when it cannot be analysed.
void load_layout_and_settings() {
    tune.settings = settings_in_effect();
    // Cleared first, so each branch that reports a reason leaves it false and only the last one
    // sets it.
    tune.analysable = false;
    if (!tune.settings.layout_loaded) {
        if (tune.settings.source == SettingsSource::resident_program) {
            set_text(IDC_RESULT, L"ほたる64 に配列定義ファイルが読み込まれていないため、"
                                 L"分析できません。");
        } else {
            report_settings_load(tune.settings.outcome, tune.window);
            set_text(IDC_RESULT, L"設定ファイル hotaru.ini の配列定義ファイルを読み込めないため、"
                                 L"分析できません。");
        }
    } else if (!has_thumb_shift(*tune.settings.block)) {
        set_text(IDC_RESULT, L"配列定義ファイルに親指シフトの面がないため、分析できません。");
    } else {
        tune.analysable = true;
    }
}

// The analysis at the settings in effect now: the user may have changed them in the settings
// dialog since the tool started.
void run_analysis() {
    load_layout_and_settings();
    if (!tune.analysable) {
        // The result says why; nothing of an earlier analysis stays.
        tune.analysis.reset();
        // The charts still point to the analysis just reset; this replaces their content with a
        // null pointer and the settings just read.
        show_charts();
        set_text(IDC_SUGGESTION, L"");
        EnableWindow(item(IDC_APPLY_SUGGESTION), FALSE);
        return;
    }
    tune.analysis = analyse(*tune.settings.block, current_settings(), tune.passage, tune.recording);
    show_analysis();
}

void apply_suggestion() {
    if (!tune.analysis || !tune.analysis->suggestion) {
        return;
    }
    const Suggestion suggestion = *tune.analysis->suggestion;
    const ApplyResult result =
        apply_shift_setting(suggestion.range, suggestion.continuation, tune.window);
    const wchar_t* outcome = L"";
    switch (result) {
    case ApplyResult::applied_and_reloaded:
        outcome = L"hotaru.ini に書き込み、ほたる64 に設定を読み込み直させました。";
        break;
    case ApplyResult::applied:
        outcome = L"hotaru.ini に書き込みました。ほたる64 は次に起動したときに読み込みます。";
        break;
    case ApplyResult::settings_unreadable:
        outcome = L"hotaru.ini を読み込めないため、書き込みませんでした。";
        break;
    case ApplyResult::save_failed:
        outcome = L"書き込めませんでした。";
        break;
    }
    // Must come before the outcome is written, because run_analysis fills the suggestion text anew
    // and would overwrite it. After a failure the earlier analysis stays as it is.
    if (result == ApplyResult::applied_and_reloaded || result == ApplyResult::applied) {
        // The chart marks the new setting as the current one.
        run_analysis();
    }
    const std::wstring suggestion_line = window_text(item(IDC_SUGGESTION));
    // Keeps the recommendation line and puts the outcome in place of the rest. Without a line
    // break find returns npos, and the whole text is kept.
    set_text(IDC_SUGGESTION,
             suggestion_line.substr(0, suggestion_line.find(L'\n')) + L"\n" + outcome);
}

// GetWindowRect gives screen coordinates; they are mapped to the dialog's client area, which is
// what DeferWindowPos expects for a child control.
Box box_of(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, tune.window, reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right, rect.bottom};
}

void lay_out(int client_width, int client_height) {
    if (!first_layout.taken) {
        return;
    }
    // Both differences count from the template's size and may be negative. With a first width of
    // 800, a client area of 920 gives 120 and one of 760 gives -40.
    const int wider = client_width - first_layout.client.cx;
    const int taller = client_height - first_layout.client.cy;
    HDWP positions = BeginDeferWindowPos(static_cast<int>(std::size(laid_controls)));
    // DeferWindowPos returns null when it fails, and the batch must then be given up: the loop
    // ends and EndDeferWindowPos is not called.
    for (std::size_t n = 0; n < std::size(laid_controls) && positions != nullptr; ++n) {
        const LaidControl& control = laid_controls[n];
        const Box box =
            laid_out(first_layout.boxes[n], control.across, control.down, wider, taller);
        positions = DeferWindowPos(positions, item(control.id), nullptr, box.left, box.top,
                                   box.right - box.left, box.bottom - box.top,
                                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (positions != nullptr) {
        EndDeferWindowPos(positions);
    }
    InvalidateRect(tune.window, nullptr, TRUE);
}

void take_first_layout() {
    // The template's client area ends one margin beyond its bottom-right control, the close
    // button, whatever size the window was given.
    RECT margin{0, 0, template_margin, template_margin};
    // Turns dialog units into pixels for this dialog's font, so the margin agrees with the
    // measured controls at any DPI.
    MapDialogRect(tune.window, &margin);
    const Box close = box_of(item(IDCANCEL));
    RECT client{};
    GetClientRect(tune.window, &client);
    RECT window{};
    GetWindowRect(tune.window, &window);
    first_layout.client = {close.right + margin.right, close.bottom + margin.bottom};
    // The frame's thickness is the window's size less the client area's, and is added to the
    // template's client size. If that is 802 wide, and the window is 1000 with a client area of
    // 984, the frame takes 16 and the least width is 818.
    first_layout.window = {first_layout.client.cx + (window.right - window.left) - client.right,
                           first_layout.client.cy + (window.bottom - window.top) - client.bottom};
    for (std::size_t n = 0; n < std::size(laid_controls); ++n) {
        first_layout.boxes[n] = box_of(item(laid_controls[n].id));
    }
    first_layout.taken = true;
    // The size message sent during creation was ignored because nothing was measured yet, so a
    // window of another size than the template's is laid out here.
    if (client.right != first_layout.client.cx || client.bottom != first_layout.client.cy) {
        lay_out(client.right, client.bottom);
    }
}

// The hook thread posts events for the whole window; the focus is checked here, when the message
// is handled. Events come in one at a time, so comparing with the limit for equality is enough.
void record(const KeyEvent& key) {
    if (GetFocus() != item(IDC_TYPING_FIELD) || tune.recording.size() == max_recorded_events) {
        return;
    }
    tune.recording.push_back(key);
    show_recording_state();
}

// The order matters: the window handle serves all lookups, the controls are measured before any is
// moved, and the settings and the recorder's state must be known before choose_passage, which
// makes the first passage and shows both.
void initialise(HWND window) {
    tune.window = window;
    take_first_layout();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    SendMessageW(window, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(LoadIconW(instance, MAKEINTRESOURCEW(IDI_TUNE))));
    const HWND choice = item(IDC_PASSAGE_CHOICE);
    for (const PracticePassage& practice : practice_passages) {
        SendMessageW(choice, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(to_wide(practice.title).c_str()));
    }
    SendMessageW(choice, CB_SETCURSEL, 0, 0);
    load_layout_and_settings();
    // A layout that cannot be analysed at the start gives no passage to practise.
    EnableWindow(item(IDC_ANALYSE), tune.analysable ? TRUE : FALSE);
    tune.recorder_running = start_key_recorder(window);
    choose_passage();
}

void handle_command(WORD id, WORD notification) {
    switch (id) {
    case IDC_PASSAGE_CHOICE:
        // A combo box also reports opening, closing and focus changes under this id; acting on
        // those would throw away the recording.
        if (notification == CBN_SELCHANGE) {
            choose_passage();
        }
        break;
    case IDC_PASSAGE_FILE:
        choose_passage_file();
        break;
    case IDC_ANALYSE:
        run_analysis();
        break;
    case IDC_START_AGAIN:
        start_again();
        break;
    case IDC_APPLY_SUGGESTION:
        apply_suggestion();
        break;
    // The dialog manager sends this id for the Esc key and the title bar's close button as well,
    // so every way of closing ends here.
    case IDCANCEL:
        EndDialog(tune.window, 0);
        break;
    default:
        break;
    }
}

INT_PTR CALLBACK tune_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        initialise(window);
        return FALSE; // the focus is in the typing field
    case WM_COMMAND:
        handle_command(LOWORD(wparam), HIWORD(wparam));
        return TRUE;
    case WM_SIZE:
        // A minimised window reports a client area of 0 by 0, which would squeeze the controls for
        // nothing.
        if (wparam != SIZE_MINIMIZED) {
            lay_out(LOWORD(lparam), HIWORD(lparam));
        }
        return TRUE;
    case WM_GETMINMAXINFO:
        // Never smaller than at first: the charts need all of their first size.
        if (first_layout.taken) {
            reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {first_layout.window.cx,
                                                                     first_layout.window.cy};
        }
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE) {
            // While another window was in front the recorder did not renew its hook, so it may
            // have fallen behind; this does not wait for the next timer tick.
            renew_key_recorder();
        }
        // FALSE lets the dialog manager do its own work on activation, which includes giving the
        // focus back to the control that had it.
        return FALSE;
    case recorded_key_message:
        record(recorded_key(wparam, lparam));
        return TRUE;
    case WM_DESTROY:
        // Waits until the hook thread has removed its hook and ended, so no hook remains when the
        // dialog is gone.
        stop_key_recorder();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

int run_tune_window(HINSTANCE instance) {
    // Has to come first: the template names this class, and the dialog cannot be created while it
    // is unknown.
    register_chart_class(instance);
    return static_cast<int>(
        DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_TUNE), nullptr, tune_procedure, 0));
}

} // namespace hotaru
