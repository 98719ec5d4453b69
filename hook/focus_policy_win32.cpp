/*
 * Reads integrity levels from process tokens, a program's name from its executable path, and
 * password state from a window style or an accessible object. A probe opens what it needs, asks,
 * and closes it again before returning. One that fails leaves conversion on, except that a refused
 * access counts as denied. The state kept between calls is the excluded list, replaced and
 * searched under one lock.
 */
#include "hook/focus_policy_win32.h"

#include <oleacc.h>

#include "block/wide_text.h"
#include "settings/program_list.h"

namespace hotaru {
namespace {

IntegrityLevel token_integrity(HANDLE token) {
    // The label and its one SID fit in a fixed buffer: the library allocates nothing.
    alignas(TOKEN_MANDATORY_LABEL) unsigned char
        buffer[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenIntegrityLevel, buffer, sizeof buffer, &size)) {
        return {};
    }
    // Sid points further into the same buffer, so it is good only while the buffer lives.
    PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
    const UCHAR count = *GetSidSubAuthorityCount(sid);
    if (count == 0) {
        return {};
    }
    // The level is the SID's last subauthority: S-1-16-8192 has one, at index 0, and gives 8192.
    // The check above keeps count - 1u from wrapping when there is none.
    return {Integrity::known, *GetSidSubAuthority(sid, count - 1u)};
}

IntegrityLevel process_integrity(DWORD process_id) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) {
        return {GetLastError() == ERROR_ACCESS_DENIED ? Integrity::denied : Integrity::unreadable,
                0};
    }
    HANDLE token = nullptr;
    // Starts as unreadable with level 0, and stays so when the token cannot be opened for a reason
    // other than access.
    IntegrityLevel result;
    if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
        result = token_integrity(token);
        CloseHandle(token);
    } else if (GetLastError() == ERROR_ACCESS_DENIED) {
        result.integrity = Integrity::denied;
    }
    CloseHandle(process);
    return result;
}

// The executable file names the user excluded, as the window thread gave them. A fixed buffer:
// the library allocates nothing.
constexpr std::size_t excluded_list_units = max_program_list_units + 1;
SRWLOCK exclusions_lock = SRWLOCK_INIT;
// One unit longer than the longest list, so the closing zero always fits.
char16_t excluded_list[excluded_list_units] = {};

// A library and the functions taken from it, freed when the record goes.
struct LoadedLibrary {
    HMODULE module;

    explicit LoadedLibrary(const wchar_t* name) : module(LoadLibraryW(name)) {}
    ~LoadedLibrary() {
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
    // A copy would free the same module a second time.
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // Null when the library or the function is missing, so callers test the pointer. It may be
    // called only while this record lives, since the destructor can unload the code behind it.
    template <typename Function> Function function(const char* name) const {
        return module != nullptr ? reinterpret_cast<Function>(
                                       reinterpret_cast<void*>(GetProcAddress(module, name)))
                                 : nullptr;
    }
};

using CoInitializeExFunction = HRESULT(WINAPI*)(void*, DWORD);
using CoUninitializeFunction = void(WINAPI*)();
using VariantClearFunction = HRESULT(WINAPI*)(VARIANT*);
using AccessibleFromEventFunction = HRESULT(WINAPI*)(HWND, DWORD, DWORD, IAccessible**, VARIANT*);

// Whether the accessible object that took the focus says it is protected: the password fields
// of browsers and of frameworks that draw their own controls. The accessibility interface is a
// COM interface: COM (ole32, oleaut32 for the variants) and oleacc are loaded for the question
// and released after it, so that a program whose focus stays in plain controls never has them.
bool accessible_is_protected(const FocusedObject& focused) {
    const LoadedLibrary ole32(L"ole32.dll");
    const auto initialise = ole32.function<CoInitializeExFunction>("CoInitializeEx");
    const auto uninitialise = ole32.function<CoUninitializeFunction>("CoUninitialize");
    // Both functions are needed before starting, as each successful initialise, S_FALSE included,
    // must be matched by an uninitialise. A failure, such as a thread already in another apartment
    // model, must not be.
    if (initialise == nullptr || uninitialise == nullptr ||
        FAILED(initialise(nullptr, COINIT_APARTMENTTHREADED))) {
        return false;
    }
    bool is_protected = false;
    {
        // The inner block unloads these two before uninitialise runs, and ole32, declared outside
        // it, goes last because uninitialise is its code.
        const LoadedLibrary oleaut32(L"oleaut32.dll");
        const LoadedLibrary oleacc(L"oleacc.dll");
        const auto clear = oleaut32.function<VariantClearFunction>("VariantClear");
        const auto from_event =
            oleacc.function<AccessibleFromEventFunction>("AccessibleObjectFromEvent");
        IAccessible* accessible = nullptr;
        VARIANT child{}; // VT_EMPTY
        if (clear != nullptr && from_event != nullptr &&
            SUCCEEDED(from_event(focused.window, static_cast<DWORD>(focused.object),
                                 static_cast<DWORD>(focused.child), &accessible, &child)) &&
            accessible != nullptr) {
            // lVal holds the state bits only when the variant is VT_I4, so the type is tested
            // before the bit.
            VARIANT state{};
            is_protected = SUCCEEDED(accessible->get_accState(child, &state)) &&
                           state.vt == VT_I4 && (state.lVal & STATE_SYSTEM_PROTECTED) != 0;
            clear(&state);
            clear(&child);
            // Released while oleacc is still loaded, as the object's code may live there.
            accessible->Release();
        }
    }
    uninitialise();
    return is_protected;
}

} // namespace

IntegrityLevel own_integrity() {
    HANDLE token = nullptr;
    // GetCurrentProcess gives a pseudo handle that needs no closing; only the token does.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    const IntegrityLevel level = token_integrity(token);
    CloseHandle(token);
    return level;
}

Injection injection_into(DWORD process_id, const IntegrityLevel& own) {
    // Id 0 names no process to ask about, and our own process runs at our own level, so neither is
    // probed.
    if (process_id == 0 || process_id == GetCurrentProcessId()) {
        return Injection::allowed;
    }
    return injection_by_integrity(own, process_integrity(process_id));
}

void store_excluded_programs(std::u16string_view programs) {
    // Exclusive, because the list is overwritten in place and a search meanwhile could read a mix
    // of old and new names.
    AcquireSRWLockExclusive(&exclusions_lock);
    const std::size_t units = whole_names_within(programs, excluded_list_units - 1)
                                  .copy(excluded_list, excluded_list_units - 1);
    // copy writes no terminator. units is at most excluded_list_units - 1, so this index stays
    // inside the buffer.
    excluded_list[units] = 0;
    ReleaseSRWLockExclusive(&exclusions_lock);
}

bool is_excluded(DWORD process_id) {
    const HANDLE process = process_id != 0
                               ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id)
                               : nullptr;
    if (process == nullptr) {
        return false;
    }
    wchar_t path[MAX_PATH] = {};
    // Goes in as the buffer's capacity and comes back as the path's length without the zero, which
    // is the length the view below takes.
    DWORD size = MAX_PATH;
    const bool named = QueryFullProcessImageNameW(process, 0, path, &size) != FALSE;
    CloseHandle(process);
    if (!named) {
        return false;
    }
    const std::u16string_view name = executable_name(std::u16string_view(as_utf16(path), size));
    // Taken after the system calls, so a store waits for the comparison alone.
    AcquireSRWLockShared(&exclusions_lock);
    const bool listed = is_listed_program(excluded_list, name);
    ReleaseSRWLockShared(&exclusions_lock);
    return listed;
}

bool is_password_field(HWND focus, const FocusedObject& focused) {
    wchar_t class_name[64] = {};
    const int length = GetClassNameW(focus, class_name, 64);
    // A failed call gives length 0 and an empty name, which is no edit class and so leads to the
    // accessible object.
    const std::u16string_view name(as_utf16(class_name),
                                   static_cast<std::size_t>(length > 0 ? length : 0));
    switch (password_check_for(name)) {
    case PasswordCheck::by_style:
        return (GetWindowLongW(focus, GWL_STYLE) & ES_PASSWORD) != 0;
    case PasswordCheck::by_accessible_object:
        // The window is compared first: a focus event from another window answers false without
        // loading COM.
        return focused.window == focus && accessible_is_protected(focused);
    }
    return false;
}

} // namespace hotaru
