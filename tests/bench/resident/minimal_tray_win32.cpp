// The yardstick of the resident program's start-up and memory: the least a tray program with a
// keyboard hook can be. A hidden window, a tray icon, a low-level keyboard hook that passes every
// key, and the message loop; WM_CLOSE ends it.
#include <windows.h>

#include <shellapi.h>

namespace {

constexpr wchar_t window_class[] = L"HotaruMinimalTray";
constexpr UINT tray_message = WM_APP + 1;

NOTIFYICONDATAW tray_record{};

LRESULT CALLBACK pass_every_key(int code, WPARAM message, LPARAM event) {
    return CallNextHookEx(nullptr, code, message, event);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        Shell_NotifyIconW(NIM_DELETE, &tray_record);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSEXW class_record{};
    class_record.cbSize = sizeof class_record;
    class_record.lpfnWndProc = window_procedure;
    class_record.hInstance = instance;
    class_record.lpszClassName = window_class;
    RegisterClassExW(&class_record);
    const HWND window =
        CreateWindowExW(0, window_class, window_class, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                        CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    tray_record.cbSize = sizeof tray_record;
    tray_record.hWnd = window;
    tray_record.uID = 1;
    tray_record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    tray_record.uCallbackMessage = tray_message;
    tray_record.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    lstrcpynW(tray_record.szTip, window_class, ARRAYSIZE(tray_record.szTip));
    Shell_NotifyIconW(NIM_ADD, &tray_record);
    const HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, pass_every_key, instance, 0);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    UnhookWindowsHookEx(hook);
    return 0;
}
