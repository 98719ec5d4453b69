// Measures how long a tray program takes from its start until its main window answers: the
// process created, its window found by class, and a message sent to it returned, which happens
// once the window's creation is over and the program's message loop runs. Two programs, started
// in turn (the order swapped every round), each ended by WM_CLOSE before the next starts; the
// first start of each is left out, as it fills the caches.
//   startup_time ROUNDS PROGRAM_A CLASS_A PROGRAM_B CLASS_B
// Prints each program's median and fastest start in milliseconds, and B's over A's for both.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Program {
    std::wstring path;
    std::wstring window_class;
    std::vector<double> milliseconds;
};

LONGLONG counter_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double counter_milliseconds(LONGLONG ticks) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// The window of `window_class` that belongs to `process_id`; null while there is none.
HWND window_of(const std::wstring& window_class, DWORD process_id) {
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, window_class.c_str(), nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process_id) {
            return window;
        }
    }
    return nullptr;
}

constexpr DWORD give_up_milliseconds = 20'000;

// One start: the milliseconds until the window answered, or nothing when it never did.
std::optional<double> start_once(const Program& program) {
    std::wstring command_line = L"\"" + program.path + L"\"";
    const std::wstring folder = std::filesystem::path(program.path).parent_path().wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const LONGLONG started = counter_now();
    if (!CreateProcessW(program.path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, folder.c_str(), &startup, &process)) {
        std::fwprintf(stderr, L"cannot start %ls (error %lu)\n", program.path.c_str(),
                      GetLastError());
        return std::nullopt;
    }
    std::optional<double> elapsed;
    HWND window = nullptr;
    while (window == nullptr &&
           counter_milliseconds(counter_now() - started) < give_up_milliseconds &&
           WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        window = window_of(program.window_class, process.dwProcessId);
        if (window == nullptr) {
            Sleep(1);
        }
    }
    DWORD_PTR answer = 0;
    if (window != nullptr && SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL,
                                                 give_up_milliseconds, &answer) != 0) {
        elapsed = counter_milliseconds(counter_now() - started);
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process.hProcess, give_up_milliseconds) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!elapsed) {
        std::fwprintf(stderr, L"%ls: no window of class %ls answered\n", program.path.c_str(),
                      program.window_class.c_str());
    }
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double fastest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

void report(const Program& program) {
    std::wprintf(L"%-40ls median %7.1f ms  fastest %7.1f ms  (%zu starts)\n",
                 std::filesystem::path(program.path).filename().c_str(),
                 median(program.milliseconds), fastest(program.milliseconds),
                 program.milliseconds.size());
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 6) {
        std::fwprintf(stderr, L"usage: startup_time ROUNDS PROGRAM_A CLASS_A PROGRAM_B CLASS_B\n");
        return 2;
    }
    const int rounds = std::max(1, _wtoi(argv[1]));
    Program programs[] = {{std::filesystem::absolute(argv[2]).wstring(), argv[3], {}},
                          {std::filesystem::absolute(argv[4]).wstring(), argv[5], {}}};
    for (Program& program : programs) {
        if (!start_once(program)) {
            return 1;
        }
    }
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            Program& program = programs[(round + turn) % 2];
            const std::optional<double> elapsed = start_once(program);
            if (!elapsed) {
                return 1;
            }
            program.milliseconds.push_back(*elapsed);
        }
    }
    for (const Program& program : programs) {
        report(program);
    }
    // The fastest starts as well: what a busy machine adds to a start only ever lengthens it.
    std::wprintf(L"start-up ratio (B / A): medians %.2f, fastest %.2f\n",
                 median(programs[1].milliseconds) / median(programs[0].milliseconds),
                 fastest(programs[1].milliseconds) / fastest(programs[0].milliseconds));
    return 0;
}
