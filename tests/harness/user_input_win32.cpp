/*
 * Drives the program's windows from the test process, by messages with a time limit, posted
 * characters and real mouse input. Queries that pass a pointer to a tab control go through memory
 * allocated in the control's own process: the request is written there, the message sent, and the
 * answer read back. Clicking a tab builds on this, turning the tab's rectangle into screen
 * coordinates and then into mouse events. Child windows are found by class name through one shared
 * enumeration callback.
 */
#include "tests/harness/user_input_win32.h"

#include <commctrl.h>

#include <cstring>
#include <stdexcept>

namespace hotaru::e2e {
namespace {

constexpr UINT answer_timeout_ms = 5000;

// A block of memory in the process that owns a window, for messages that carry a pointer.
struct RemoteMemory {
    HANDLE process = nullptr;
    void* address = nullptr;

    RemoteMemory(HWND window, std::size_t size) {
        DWORD process_id = 0;
        GetWindowThreadProcessId(window, &process_id);
        process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                              process_id);
        if (process == nullptr) {
            throw std::runtime_error("cannot open the process of a window");
        }
        // The size passed to the constructor bounds every later offset; read and write do not
        // check it.
        address = VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
        if (address == nullptr) {
            // The destructor does not run when a constructor throws, so the handle has to be
            // closed here.
            CloseHandle(process);
            throw std::runtime_error("cannot allocate memory in the process of a window");
        }
    }
    ~RemoteMemory() {
        // MEM_RELEASE requires a size of 0 and frees the whole allocation.
        VirtualFreeEx(process, address, 0, MEM_RELEASE);
        CloseHandle(process);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    void* at(std::size_t offset) const { return static_cast<char*>(address) + offset; }
    void write(std::size_t offset, const void* data, std::size_t size) const {
        WriteProcessMemory(process, at(offset), data, size, nullptr);
    }
    void read(std::size_t offset, void* data, std::size_t size) const {
        ReadProcessMemory(process, at(offset), data, size, nullptr);
    }
};

// Counted in wchar_t units with the terminator, so the longest text that fits has 511.
constexpr std::size_t text_units = 512;

struct ClassSearch {
    std::wstring_view class_name;
    HWND parent;
    std::vector<HWND> found;
};

// EnumChildWindows visits descendants at every depth, so a non-null parent narrows the search to
// direct children. Returning TRUE keeps the enumeration going after a match.
BOOL CALLBACK collect_child(HWND child, LPARAM search_address) {
    auto& search = *reinterpret_cast<ClassSearch*>(search_address);
    wchar_t name[256]{};
    GetClassNameW(child, name, 256);
    if ((search.parent == nullptr || GetParent(child) == search.parent) &&
        CompareStringOrdinal(name, -1, search.class_name.data(),
                             static_cast<int>(search.class_name.size()), TRUE) == CSTR_EQUAL) {
        search.found.push_back(child);
    }
    return TRUE;
}

void send_mouse(DWORD flags, LONG x = 0, LONG y = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = x;
    input.mi.dy = y;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

} // namespace

// Waits for the answer, but no longer than the time limit, so a hung window cannot block the test
// forever. The result starts at 0, which callers treat as failure where the message defines it so.
LRESULT ask(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, answer_timeout_ms,
                        &result);
    return static_cast<LRESULT>(result);
}

// The remote block holds the TCITEMW first and the text buffer right behind it. The system does
// not carry pointers across processes for this message, so both the structure and its pszText must
// use addresses of the tab's process.
std::wstring tab_label(HWND tab, int index) {
    RemoteMemory memory(tab, sizeof(TCITEMW) + text_units * sizeof(wchar_t));
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = static_cast<wchar_t*>(memory.at(sizeof(TCITEMW)));
    item.cchTextMax = static_cast<int>(text_units);
    memory.write(0, &item, sizeof item);
    wchar_t empty = L'\0';
    memory.write(sizeof(TCITEMW), &empty, sizeof empty);
    if (ask(tab, TCM_GETITEMW, static_cast<WPARAM>(index),
            reinterpret_cast<LPARAM>(memory.address)) == 0) {
        return L"<no tab " + std::to_wstring(index) + L">";
    }
    wchar_t text[text_units]{};
    // Reads one unit less than the buffer holds, so the last, zeroed unit always ends the string.
    memory.read(sizeof(TCITEMW), text, sizeof text - sizeof(wchar_t));
    return text;
}

RECT tab_screen_rect(HWND tab, int index) {
    RemoteMemory memory(tab, sizeof(RECT));
    RECT rect{};
    ask(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(memory.address));
    memory.read(0, &rect, sizeof rect);
    // Treats the rectangle as two points, its top left and bottom right corners; the null target
    // means screen coordinates.
    MapWindowPoints(tab, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::wstring combo_item_text(HWND combo, int index) {
    // A system message below WM_USER: the system carries the text across the processes itself.
    const LRESULT length = ask(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    // A length of 511 still fits with its terminator; 512 is refused before the text is requested,
    // because CB_GETLBTEXT takes no buffer size.
    if (length == CB_ERR || length >= static_cast<LRESULT>(text_units)) {
        return L"<no item " + std::to_wstring(index) + L">";
    }
    wchar_t text[text_units]{};
    ask(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

void click_at(POINT screen_point) {
    // Absolute mouse coordinates run from 0 to 65535 across the primary screen.
    const LONG width = GetSystemMetrics(SM_CXSCREEN);
    const LONG height = GetSystemMetrics(SM_CYSCREEN);
    // Dividing by width - 1 makes the last pixel reach 65535: on a screen 1920 wide, x = 1919
    // gives 65535 and x = 960 gives 32785.
    const LONG x = MulDiv(screen_point.x, 65535, width - 1);
    const LONG y = MulDiv(screen_point.y, 65535, height - 1);
    // The button events carry no position and act wherever the pointer is, so the move has to come
    // first.
    send_mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, y);
    send_mouse(MOUSEEVENTF_LEFTDOWN);
    send_mouse(MOUSEEVENTF_LEFTUP);
}

void click_tab(HWND tab, int index) {
    const RECT rect = tab_screen_rect(tab, index);
    click_at({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
}

// Posts the characters straight to the window, which therefore needs no focus and sees no key-down
// messages. Returns before they are handled; the 1 is the repeat count.
void type_text(HWND window, std::wstring_view text) {
    for (const wchar_t character : text) {
        PostMessageW(window, WM_CHAR, character, 1);
    }
}

std::vector<HWND> children_of_class(HWND window, std::wstring_view class_name) {
    ClassSearch search{class_name, window, {}};
    EnumChildWindows(window, collect_child, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND find_descendant(HWND window, std::wstring_view class_name) {
    // A null parent accepts matches at any depth; the first one enumerated wins.
    ClassSearch search{class_name, nullptr, {}};
    EnumChildWindows(window, collect_child, reinterpret_cast<LPARAM>(&search));
    return search.found.empty() ? nullptr : search.found.front();
}

} // namespace hotaru::e2e
