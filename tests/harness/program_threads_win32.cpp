/*
 * Finds threads and code inside the running program through its window and process id. Running a
 * library entry combines two lookups: the base address of the library in the program, and the
 * offset of the entry measured on a copy mapped into this process. Holding the window thread needs
 * the main window to have been found first, since the thread is looked up from it. Setup failures
 * throw with the last system error.
 */
#include "tests/harness/program_threads_win32.h"

#include <tlhelp32.h>

#include <stdexcept>
#include <string>

namespace hotaru::e2e {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

// Where the library was loaded in the program's process.
BYTE* module_base_in(DWORD process_id, std::wstring_view file_name) {
    const HANDLE snapshot =
        CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, process_id);
    if (snapshot == INVALID_HANDLE_VALUE) {
        fail("cannot list the modules of the program");
    }
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    BYTE* base = nullptr;
    // Module32FirstW fails unless dwSize is set beforehand. The loop ends at the first match, and
    // the name comparison ignores case.
    for (BOOL more = Module32FirstW(snapshot, &module); more && base == nullptr;
         more = Module32NextW(snapshot, &module)) {
        if (CompareStringOrdinal(module.szModule, -1, file_name.data(),
                                 static_cast<int>(file_name.size()), TRUE) == CSTR_EQUAL) {
            base = module.modBaseAddr;
        }
    }
    CloseHandle(snapshot);
    if (base == nullptr) {
        fail("the program has not loaded the library");
    }
    return base;
}

// The entry's offset from the start of its library: the same in every process.
std::ptrdiff_t entry_offset(const ScratchFolder& folder, std::wstring_view library_file_name,
                            const char* entry) {
    const std::wstring path = (folder.path / library_file_name).wstring();
    // Maps the image without running its DllMain or loading its imports, so the library does not
    // start working inside the test process.
    const HMODULE library = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (library == nullptr) {
        fail("cannot map the library");
    }
    const FARPROC address = GetProcAddress(library, entry);
    // An entry at 0x180001200 in a library mapped at 0x180000000 gives 0x1200. Being a plain
    // difference, it stays usable after FreeLibrary.
    const std::ptrdiff_t offset =
        reinterpret_cast<const BYTE*>(address) - reinterpret_cast<const BYTE*>(library);
    FreeLibrary(library);
    if (address == nullptr) {
        fail(std::string("the library exports no ") + entry);
    }
    return offset;
}

} // namespace

SuspendedWindowThread::SuspendedWindowThread(const Program& program) {
    const DWORD thread_id = GetWindowThreadProcessId(program.window, nullptr);
    thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, thread_id);
    // SuspendThread returns the previous suspend count, so 0 is a success and only -1 means
    // failure.
    if (thread == nullptr || SuspendThread(thread) == static_cast<DWORD>(-1)) {
        fail("cannot suspend the program's window thread");
    }
}

SuspendedWindowThread::~SuspendedWindowThread() {
    ResumeThread(thread);
    CloseHandle(thread);
}

void run_library_entry(const Program& program, const ScratchFolder& folder,
                       std::wstring_view library_file_name, const char* entry) {
    // This address is valid in the program's address space, not here, so it must only be handed to
    // CreateRemoteThread.
    BYTE* const address = module_base_in(program.process_id, library_file_name) +
                          entry_offset(folder, library_file_name, entry);
    const HANDLE thread =
        CreateRemoteThread(program.process, nullptr, 0,
                           reinterpret_cast<LPTHREAD_START_ROUTINE>(address), nullptr, 0, nullptr);
    if (thread == nullptr) {
        fail("cannot start a thread in the program");
    }
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
}

} // namespace hotaru::e2e
