// Driving hotaru-tune.exe from outside, beside the real resident program in a scratch folder:
// the tool started and found, a scripted typist's key events sent with SendInput at their
// moments, its buttons pressed. Shared by the end-to-end test and the screenshot helper.
#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"
#include "tests/harness/e2e_harness_win32.h"
#include "tests/harness/typed_keys_win32.h"
#include "tests/tune/typist.h"
#include "tune/tune_ids.h"

namespace hotaru::e2e {

inline constexpr wchar_t tune_caption[] = L"ほたる64 同時打鍵チューナー";

inline constexpr std::string_view tune_settings = "[parameter]\r\n"
                                                  "layout=layouts\\nicola.hot\r\n"
                                                  "alphabet_kana=1\r\n";

// The resident program with the real hook library, the NICOLA layout and the tool beside it.
inline std::unique_ptr<ScratchFolder> tune_folder() {
    auto folder = std::make_unique<ScratchFolder>(HookLibrary::real);
    write_settings(*folder, tune_settings);
    copy_into(*folder, source_path("layouts/nicola.hot"), L"layouts/nicola.hot");
    copy_into(*folder, HOTARU_TUNE_PATH, L"hotaru-tune.exe");
    return folder;
}

// The running tool; ended when the record goes away.
struct TuneTool {
    PROCESS_INFORMATION process{};
    HWND window = nullptr;

    explicit TuneTool(const ScratchFolder& folder) {
        const std::wstring path = (folder.path / L"hotaru-tune.exe").wstring();
        std::wstring command = L"\"" + path + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.path.wstring().c_str(), &startup, &process)) {
            return;
        }
        wait_until([&] {
            for (HWND candidate : windows_of(process.dwProcessId, L"#32770")) {
                if (IsWindowVisible(candidate) && e2e::window_text(candidate) == tune_caption) {
                    window = candidate;
                }
            }
            return window != nullptr;
        });
    }
    ~TuneTool() {
        if (process.hProcess != nullptr) {
            if (window != nullptr) {
                PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            }
            if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0) {
                TerminateProcess(process.hProcess, 1);
            }
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
    TuneTool(const TuneTool&) = delete;
    TuneTool& operator=(const TuneTool&) = delete;

    HWND control(int id) const { return GetDlgItem(window, id); }
    std::wstring text(int id) const { return e2e::window_text(control(id)); }

    // In front, its typing field holding the focus (the tool records only then).
    bool bring_to_front() const {
        const DWORD start = GetTickCount();
        while (GetForegroundWindow() != window && GetTickCount() - start < 3000) {
            SetForegroundWindow(window);
            pump_messages_for(50);
        }
        pump_messages_for(300);
        return GetForegroundWindow() == window;
    }
};

inline std::unique_ptr<LayoutBlock> nicola_block() {
    return testing_fixture::load_layout(testing_fixture::nicola_file());
}

// The passage as the tool shows it; the kana only, as it types them.
inline Passage passage_of(const LayoutBlock& layout, std::wstring_view text) {
    return make_passage(layout, std::u16string(text.begin(), text.end()));
}

inline std::wstring kana_of(const Passage& passage) {
    std::wstring text;
    for (const NeededKana& kana : passage.kana) {
        text += static_cast<wchar_t>(kana.kana);
    }
    return text;
}

// Sends the events at their moments (relative to the first), both codes as a keyboard does.
inline void play_typist(const std::vector<KeyEvent>& events) {
    if (events.empty()) {
        return;
    }
    const DWORD start = GetTickCount();
    for (const KeyEvent& event : events) {
        const DWORD due = event.time - events.front().time;
        while (GetTickCount() - start < due) {
            pump_messages_for(1);
        }
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = event.scan_code;
        input.ki.wVk = event.virtual_key != 0
                           ? event.virtual_key
                           : static_cast<WORD>(MapVirtualKeyW(event.scan_code, MAPVK_VSC_TO_VK));
        input.ki.dwFlags = event.down ? 0 : KEYEVENTF_KEYUP;
        SendInput(1, &input, sizeof input);
    }
}

// The conversion state the resident program wrote into its block.
inline bool conversion_on() {
    return wait_until([] {
        const auto block = read_block();
        return block && block->hook_enabled == 1;
    });
}

// The tool has typed the passage in `style` and analysed it: the field has had time to take
// every character, and the analysis shows its result.
inline bool type_and_analyse(const TuneTool& tool, const LayoutBlock& layout,
                             const testing_typist::TypingStyle& style, std::uint32_t seed) {
    const Passage passage = passage_of(layout, tool.text(IDC_PASSAGE_TEXT));
    if (passage.kana.empty() || !tool.bring_to_front()) {
        return false;
    }
    pump_messages_for(1000); // the tool's hook has taken its place ahead of the resident's
    play_typist(testing_typist::type_passage(passage, style, seed));
    pump_messages_for(1000);
    press_button(tool.window, IDC_ANALYSE);
    return wait_until([&] { return !tool.text(IDC_SUGGESTION).empty(); });
}

} // namespace hotaru::e2e
