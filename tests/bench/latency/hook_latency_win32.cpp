// Keystroke latency through a low-level hook, from SendInput of a key to the character arriving
// in an edit field of another process: through the real hotaru64.exe and hotahook64.dll (NICOLA
// layout, IME off, kana as characters) with zero_delay 0 and with zero_delay 1, and through a
// minimal hook that only swallows A and sends う in its place at the press. Prints the median and
// the 99th percentile of each, tapped and held, and their ratios to the minimal hook; for a held
// key without zero-delay mode, how long after the moment the conversion can decide it its
// character arrives (the decision timer).
//   hook_latency [KEYS]          measure (default 300 keys per hook)
// The same program plays the two helper processes:
//   hook_latency receive         the edit field, reporting each character's arrival
//   hook_latency minimal-hook    the minimal hook
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/conversion_engine.h"
#include "resources/resource_ids.h"
#include "tests/harness/e2e_harness_win32.h"

namespace {

using namespace hotaru::e2e;

constexpr wchar_t arrivals_name[] = L"HotaruLatencyArrivals";
constexpr wchar_t arrived_event_name[] = L"HotaruLatencyArrived";
constexpr wchar_t receiver_ready_name[] = L"HotaruLatencyReceiverReady";
constexpr wchar_t hook_ready_name[] = L"HotaruLatencyHookReady";
constexpr wchar_t stop_name[] = L"HotaruLatencyStop";
constexpr ULONG_PTR minimal_hook_marker = 0x4D494E48;
constexpr UINT refocus_message = WM_APP + 1;
constexpr DWORD pause_between_keys_ms = 40;
constexpr int warm_up_keys = 10;
constexpr int default_thumb_shift_range = 50; // the settings file below leaves it at its default

// Written by the receiver, read by the measuring process.
struct Arrivals {
    volatile LONG64 last_arrival; // performance counter at the latest character
    volatile LONG count;
    volatile LONG last_character;
};

struct SharedArrivals {
    HANDLE section = nullptr;
    Arrivals* arrivals = nullptr;
    HANDLE arrived = nullptr;

    explicit SharedArrivals(bool create) {
        section = create ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              sizeof(Arrivals), arrivals_name)
                         : OpenFileMappingW(FILE_MAP_WRITE, FALSE, arrivals_name);
        if (section != nullptr) {
            arrivals = static_cast<Arrivals*>(
                MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, sizeof(Arrivals)));
        }
        arrived = CreateEventW(nullptr, FALSE, FALSE, arrived_event_name);
        if (arrivals == nullptr || arrived == nullptr) {
            std::fprintf(stderr, "cannot share the arrivals\n");
            std::exit(2);
        }
    }
    ~SharedArrivals() {
        UnmapViewOfFile(arrivals);
        CloseHandle(section);
        CloseHandle(arrived);
    }
};

LONG64 counter_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// --- The receiving process. ---

int receive() {
    SharedArrivals shared(false);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const HWND frame = CreateWindowExW(0, L"STATIC", L"latency", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                       40, 40, 400, 120, nullptr, nullptr, instance, nullptr);
    const HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10,
                                      10, 360, 30, frame, nullptr, instance, nullptr);
    SetForegroundWindow(frame);
    SetFocus(edit);
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, receiver_ready_name);
    SetEvent(ready);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_CHAR) {
            shared.arrivals->last_arrival = counter_now();
            shared.arrivals->last_character = static_cast<LONG>(message.wParam);
            InterlockedIncrement(&shared.arrivals->count);
            SetEvent(shared.arrived);
            SetWindowTextW(edit, L"");
            continue;
        }
        if (message.message == refocus_message) {
            SetForegroundWindow(frame);
            SetFocus(edit);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CloseHandle(ready);
    return 0;
}

// --- The minimal hook. ---

HHOOK minimal_hook = nullptr;

LRESULT CALLBACK minimal_hook_procedure(int code, WPARAM message, LPARAM event) {
    const auto& info = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
    if (code != HC_ACTION || info.dwExtraInfo == minimal_hook_marker || info.vkCode != 'A') {
        return CallNextHookEx(minimal_hook, code, message, event);
    }
    if (message == WM_KEYDOWN) {
        INPUT inputs[2]{};
        for (INPUT& input : inputs) {
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = u'う';
            input.ki.dwFlags = KEYEVENTF_UNICODE;
            input.ki.dwExtraInfo = minimal_hook_marker;
        }
        inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        SendInput(2, inputs, sizeof(INPUT));
    }
    return 1;
}

int run_minimal_hook() {
    const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, stop_name);
    minimal_hook =
        SetWindowsHookExW(WH_KEYBOARD_LL, minimal_hook_procedure, GetModuleHandleW(nullptr), 0);
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, hook_ready_name);
    SetEvent(ready);
    while (MsgWaitForMultipleObjectsEx(1, &stop, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) !=
           WAIT_OBJECT_0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
    UnhookWindowsHookEx(minimal_hook);
    CloseHandle(ready);
    CloseHandle(stop);
    return 0;
}

// --- Measuring. ---

struct Helper {
    PROCESS_INFORMATION process{};

    explicit Helper(const wchar_t* mode) {
        wchar_t self[MAX_PATH]{};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command_line = L"\"" + std::wstring(self) + L"\" " + mode;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(self, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process)) {
            std::fprintf(stderr, "cannot start a helper\n");
            std::exit(2);
        }
    }
    ~Helper() {
        if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 0);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
};

bool wait_for_event(const wchar_t* name) {
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name);
    const bool signalled = WaitForSingleObject(event, 15000) == WAIT_OBJECT_0;
    CloseHandle(event);
    return signalled;
}

void send_key_a(DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = 'A';
    input.ki.wScan = 0x1E;
    input.ki.dwFlags = flags;
    SendInput(1, &input, sizeof(INPUT));
}

// How a key is typed for one measurement.
enum class Stroke : std::uint8_t {
    tapped, // pressed and released at once: the conversion can decide on the release
    held,   // held down until its character arrives: the conversion's timer decides it
};

// Microseconds from sending A to the character's arrival, for each key that arrived as う.
std::vector<double> measure(SharedArrivals& shared, DWORD receiver_thread, Stroke stroke,
                            int keys) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    PostThreadMessageW(receiver_thread, refocus_message, 0, 0);
    Sleep(300);
    std::vector<double> latencies;
    int lost = 0;
    for (int key = 0; key < warm_up_keys + keys; ++key) {
        ResetEvent(shared.arrived);
        const LONG before = shared.arrivals->count;
        const LONG64 sent = counter_now();
        send_key_a(0);
        if (stroke == Stroke::tapped) {
            send_key_a(KEYEVENTF_KEYUP);
        }
        bool arrived = false;
        while (!arrived && WaitForSingleObject(shared.arrived, 1000) == WAIT_OBJECT_0) {
            arrived = shared.arrivals->count != before;
        }
        if (stroke == Stroke::held) {
            send_key_a(KEYEVENTF_KEYUP);
        }
        if (!arrived || shared.arrivals->last_character != L'う') {
            ++lost;
        } else if (key >= warm_up_keys) {
            latencies.push_back(static_cast<double>(shared.arrivals->last_arrival - sent) * 1e6 /
                                static_cast<double>(frequency.QuadPart));
        }
        Sleep(pause_between_keys_ms);
    }
    if (lost > 0) {
        std::fprintf(stderr, "%d keys did not arrive as u\n", lost);
    }
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

double percentile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) {
        return 0;
    }
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

struct ProgramLatencies {
    std::vector<double> tapped;
    std::vector<double> held;
};

ProgramLatencies measure_program(SharedArrivals& shared, DWORD receiver_thread, int keys,
                                 int zero_delay) {
    ScratchFolder folder(HookLibrary::real);
    write_settings(folder, std::string("[parameter]\r\nlayout=layouts\\nicola.hot\r\n"
                                       "alphabet_kana=1\r\nzero_delay=") +
                               std::to_string(zero_delay) + "\r\n");
    copy_into(folder, source_path("layouts/nicola.hot"), L"layouts/nicola.hot");
    Program program(folder);
    if (wait_for_main_window(program) == nullptr || !wait_until([] {
            auto block = read_block();
            return block && block->hook_enabled == 1;
        })) {
        std::fprintf(stderr, "hotaru64.exe did not start converting\n");
        std::exit(2);
    }
    Sleep(300);
    ProgramLatencies latencies;
    latencies.tapped = measure(shared, receiver_thread, Stroke::tapped, keys);
    latencies.held = measure(shared, receiver_thread, Stroke::held, keys / 5);
    post_command(program, IDM_EXIT);
    wait_for_exit(program);
    return latencies;
}

std::vector<double> measure_minimal_hook(SharedArrivals& shared, DWORD receiver_thread, int keys) {
    const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, stop_name);
    std::vector<double> latencies;
    {
        Helper hook(L"minimal-hook");
        if (!wait_for_event(hook_ready_name)) {
            std::fprintf(stderr, "the minimal hook did not start\n");
            std::exit(2);
        }
        latencies = measure(shared, receiver_thread, Stroke::tapped, keys);
        SetEvent(stop);
    }
    CloseHandle(stop);
    return latencies;
}

void report(const char* name, const std::vector<double>& latencies, double offset_us = 0) {
    std::printf("%-30s %4zu keys  median %8.1f us  p99 %8.1f us\n", name, latencies.size(),
                percentile(latencies, 0.5) - offset_us, percentile(latencies, 0.99) - offset_us);
}

void report_ratio(const char* name, const std::vector<double>& program,
                  const std::vector<double>& minimal) {
    if (!minimal.empty() && !program.empty()) {
        std::printf("%-30s median %.2f  p99 %.2f\n", name,
                    percentile(program, 0.5) / percentile(minimal, 0.5),
                    percentile(program, 0.99) / percentile(minimal, 0.99));
    }
}

int run_measurement(int keys) {
    SharedArrivals shared(true);
    Helper receiver(L"receive");
    if (!wait_for_event(receiver_ready_name)) {
        std::fprintf(stderr, "the receiver did not start\n");
        return 2;
    }
    const DWORD receiver_thread = receiver.process.dwThreadId;
    const ProgramLatencies waiting = measure_program(shared, receiver_thread, keys, 0);
    const ProgramLatencies zero_delay = measure_program(shared, receiver_thread, keys, 1);
    const std::vector<double> minimal = measure_minimal_hook(shared, receiver_thread, keys);
    PostThreadMessageW(receiver_thread, WM_QUIT, 0, 0);
    report("hotaru64", waiting.tapped);
    report("hotaru64 zero_delay=1", zero_delay.tapped);
    report("minimal hook", minimal);
    // A key held alone is certain to stay unshifted once no thumb key pressed from then on
    // could overlap thumb_shift_range percent of its longest span (the bound): what comes after
    // that moment is the decision timer's lateness and the delivery.
    report("hotaru64 held, late by", waiting.held,
           hotaru::decision_bound_ms * (100.0 - default_thumb_shift_range) / 100.0 * 1000.0);
    report("hotaru64 zero_delay=1 held", zero_delay.held);
    report_ratio("ratio", waiting.tapped, minimal);
    report_ratio("ratio zero_delay=1", zero_delay.tapped, minimal);
    report_ratio("ratio zero_delay=1 held", zero_delay.held, minimal);
    return waiting.tapped.empty() || zero_delay.tapped.empty() || minimal.empty() ? 1 : 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"receive") {
        return receive();
    }
    if (mode == L"minimal-hook") {
        return run_minimal_hook();
    }
    const int keys = argc > 1 ? _wtoi(argv[1]) : 300;
    return run_measurement(keys > 0 ? keys : 300);
}
