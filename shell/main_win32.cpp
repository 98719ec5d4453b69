// hotaru64.exe: the entry routine. One instance per executable file name, a hidden main window
// whose creation brings up everything else, and the one message loop.
#include <windows.h>

#include "paths/program_paths.h"
#include "resources/resource_ids.h"
#include "shell/shell_win32.h"

namespace hotaru {
namespace {

// Kept open for the life of the process so that a second start finds it.
HANDLE instance_mutex = nullptr;

// True when another copy under the same file name runs. A mutex that already exists when this
// process creates it means two copies started at the same moment: the later one gives way.
bool other_instance_running() {
    const std::wstring name = executable_file_name();
    if (HANDLE existing = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name.c_str())) {
        CloseHandle(existing);
        return true;
    }
    instance_mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    return instance_mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}

void register_main_window_class() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = main_window_procedure;
    window_class.hInstance = instance_handle;
    window_class.hIcon = LoadIconW(instance_handle, MAKEINTRESOURCEW(IDI_HOOK_ON));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    window_class.lpszClassName = main_window_name;
    RegisterClassExW(&window_class);
}

int run_message_loop() {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

} // namespace
} // namespace hotaru

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    using namespace hotaru;
    if (other_instance_running()) {
        return 0;
    }
    instance_handle = instance;
    register_main_window_class();
    // WM_CREATE runs inside this call; it fails creation when the block cannot be had.
    HWND window =
        CreateWindowExW(0, main_window_name, main_window_name, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        0, CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, SW_HIDE);
    return run_message_loop();
}
