// Dismisses message boxes while a test runs: a thread finds each box of this process with the
// given caption (the layout loader's by default), records its text, its buttons and its owner,
// and presses OK. Used by the loader's and the settings store's tests.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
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
    explicit MessageBoxWatcher(std::wstring caption = loader_caption)
        : caption_(std::move(caption)), thread_([this] { watch(); }) {}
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
        const std::wstring* caption;
        HWND found = nullptr;
    };
    static BOOL CALLBACK find_box(HWND window, LPARAM parameter) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        auto* search = reinterpret_cast<Search*>(parameter);
        // InternalGetWindowText reads the text without a message: GetWindowText would send
        // WM_GETTEXT to the window's thread, the test's, which may be waiting in the destructor
        // for this thread to end.
        wchar_t caption[64] = {};
        InternalGetWindowText(window, caption, 64);
        if (process == GetCurrentProcessId() && *search->caption == caption) {
            search->found = window;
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
            InternalGetWindowText(child, text, 512);
            if (text[0] != 0) {
                box->text = text;
            }
        }
        return TRUE;
    }
    void watch() {
        while (!stop_) {
            Search search{&caption_};
            EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
            if (search.found == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            // A box is read once it shows, when its text is in place; one that stays hidden
            // (seen on a loaded machine) is read and pressed all the same.
            for (int wait = 0; wait < 400 && !stop_ && !IsWindowVisible(search.found); ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            SeenBox box;
            box.owned = GetWindow(search.found, GW_OWNER) != nullptr;
            EnumChildWindows(search.found, read_child, reinterpret_cast<LPARAM>(&box));
            {
                std::scoped_lock guard(mutex_);
                boxes_.push_back(box);
            }
            // Pressed again until the box is gone: a press that reaches a box still starting
            // up (on a loaded machine) can be lost.
            for (int wait = 0; !stop_ && IsWindow(search.found); ++wait) {
                if (wait % 40 == 0) {
                    PostMessageW(search.found, WM_COMMAND, IDOK, 0);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    std::wstring caption_;
    mutable std::mutex mutex_;
    std::vector<SeenBox> boxes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace hotaru::test_support
