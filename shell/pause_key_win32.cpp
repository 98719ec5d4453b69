// The pause key: a combination from hotaru.ini (pause_hotkey) registered on the main window,
// which then does what the tray's pause item does.
#include <windows.h>

#include <string>

#include "block/system_reason_win32.h"
#include "block/wide_text.h"
#include "settings/pause_hotkey.h"
#include "settings/settings_store.h"
#include "shell/shell_win32.h"

namespace hotaru {
namespace {

constexpr int pause_hotkey_id = 1;
constexpr wchar_t unreadable_text[] = L"一時停止キーの設定を読み取れません:";
constexpr wchar_t unreadable_hint[] =
    L"Ctrl、Alt、Win のどれか（Shift も添えられます）とキー一つ（A～Z、0～9、F1～F24）を + で"
    L"つないで書きます。F1～F24 と Pause は一つだけでも書けます。文字のキーを一つだけにすると、"
    L"その文字を打てなくなります。\n"
    L"例: pause_hotkey=Ctrl+Alt+P";
constexpr wchar_t taken_text[] = L"一時停止キーを登録できませんでした:";
constexpr wchar_t taken_hint[] =
    L"ほかのプログラムがこの組み合わせを使っています。hotaru.ini の pause_hotkey で別の組み合わせを"
    L"選んでください。";

// The setting whose failure was last reported: the same failure is told once, not at every
// reload. A message not shown because another one waited is told at a later reload.
std::u16string reported_setting;
bool registered = false;

UINT system_modifiers(std::uint8_t modifiers) {
    UINT result = MOD_NOREPEAT; // held down, the combination toggles once
    const auto has = [&](HotKeyModifier modifier) {
        return (modifiers & static_cast<std::uint8_t>(modifier)) != 0;
    };
    result |= has(HotKeyModifier::ctrl) ? MOD_CONTROL : 0;
    result |= has(HotKeyModifier::alt) ? MOD_ALT : 0;
    result |= has(HotKeyModifier::shift) ? MOD_SHIFT : 0;
    result |= has(HotKeyModifier::win) ? MOD_WIN : 0;
    return result;
}

void report_once(const std::u16string& setting, const wchar_t* text, const std::wstring& detail) {
    if (setting == reported_setting) {
        return;
    }
    const std::wstring message =
        std::wstring(text) + L"\n" + quoted_in_message(setting) + L"\n\n" + detail;
    if (show_settings_message(message, MB_ICONWARNING, nullptr)) {
        reported_setting = setting;
    }
}

} // namespace

void register_pause_key() {
    release_pause_key();
    const std::u16string setting = file_only_settings().pause_hotkey;
    if (setting.empty()) {
        reported_setting.clear();
        return;
    }
    const std::optional<HotKey> hotkey = parse_hotkey(setting);
    if (!hotkey) {
        report_once(setting, unreadable_text, unreadable_hint);
        return;
    }
    if (!RegisterHotKey(main_window, pause_hotkey_id, system_modifiers(hotkey->modifiers),
                        hotkey->virtual_key)) {
        const DWORD error = GetLastError();
        report_once(setting, taken_text, std::wstring(taken_hint) + L"\n\n" + system_reason(error));
        return;
    }
    registered = true;
    reported_setting.clear();
}

void release_pause_key() {
    if (registered) {
        UnregisterHotKey(main_window, pause_hotkey_id);
        registered = false;
    }
}

} // namespace hotaru
