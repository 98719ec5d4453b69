// Dismisses the layout loader's message boxes while a test runs: a thread finds each box of
// this process with the loader's caption, records its text, its buttons and its owner, and
// presses OK. Used by the loader's and the settings store's tests.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hotaru::test_support {

inline constexpr wchar_t loader_caption[] = L"配列定義ファイル読み込みエラー";

struct SeenBox {
    std::wstring text;
    int buttons = 0;
    bool owned = false;
};

class MessageBoxWatcher {
  public:
    // `on_box` runs on the watcher thread while the box is still open, before OK is pressed.
    explicit MessageBoxWatcher(std::function<void(HWND)> on_box = {})
        : on_box_(std::move(on_box)), thread_([this] { watch(); }) {}
    ~MessageBoxWatcher() {
        stop_ = true;
        thread_.join();
    }
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    std::vector<SeenBox> boxes() const {
        std::scoped_lock guard(mutex_);
        return boxes_;
    }
    std::vector<std::wstring> texts() const {
        std::vector<std::wstring> result;
        for (const SeenBox& box : boxes()) {
            result.push_back(box.text);
        }
        return result;
    }
    void clear() {
        std::scoped_lock guard(mutex_);
        boxes_.clear();
    }

  private:
    struct Search {
        HWND found = nullptr;
    };
    static BOOL CALLBACK find_box(HWND window, LPARAM parameter) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t caption[64] = {};
        GetWindowTextW(window, caption, 64);
        if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
            std::wstring(caption) == loader_caption) {
            reinterpret_cast<Search*>(parameter)->found = window;
            return FALSE;
        }
        return TRUE;
    }
    static BOOL CALLBACK read_child(HWND child, LPARAM parameter) {
        auto* box = reinterpret_cast<SeenBox*>(parameter);
        wchar_t class_name[32] = {};
        GetClassNameW(child, class_name, 32);
        if (lstrcmpiW(class_name, L"Button") == 0) {
            ++box->buttons;
        } else if (lstrcmpiW(class_name, L"Static") == 0) {
            wchar_t text[512] = {};
            GetWindowTextW(child, text, 512);
            if (text[0] != 0) {
                box->text = text;
            }
        }
        return TRUE;
    }
    void watch() {
        while (!stop_) {
            Search search;
            EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
            if (search.found == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            SeenBox box;
            box.owned = GetWindow(search.found, GW_OWNER) != nullptr;
            EnumChildWindows(search.found, read_child, reinterpret_cast<LPARAM>(&box));
            {
                std::scoped_lock guard(mutex_);
                boxes_.push_back(box);
            }
            if (on_box_) {
                on_box_(search.found);
            }
            PostMessageW(search.found, WM_COMMAND, IDOK, 0);
            while (!stop_ && IsWindow(search.found)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    std::function<void(HWND)> on_box_;
    mutable std::mutex mutex_;
    std::vector<SeenBox> boxes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace hotaru::test_support
