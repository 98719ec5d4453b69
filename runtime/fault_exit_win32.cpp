// The programs throw nothing and catch nothing, so they carry none of the C++ runtime's exception
// support. What would pull it in is replaced here: the standard library's throw helpers,
// allocation, the terminate handler (whose default prints through the name demangler) and the
// guards of function-local statics (whose default throws on a failed lock and brings the thread
// library). Each fault ends the process at once, no message shown and no handler run, with an
// exit code that names it.
#include <windows.h>

#include <bits/functexcept.h>
#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>

namespace {

// Windows' own status for an allocation that fails, and the C runtime's code for abort().
constexpr int out_of_memory_exit_code = static_cast<int>(0xC0000017u);
constexpr int broken_invariant_exit_code = 3;

// An allocation failed.
[[noreturn]] void end_for_out_of_memory() {
    std::_Exit(out_of_memory_exit_code);
}

// A length, index or state the code never produces, or std::terminate.
[[noreturn]] void end_for_broken_invariant() {
    std::_Exit(broken_invariant_exit_code);
}

void* allocate(std::size_t size) {
    // A request of zero bytes still yields a distinct pointer, as the standard asks.
    if (void* memory = std::malloc(size != 0 ? size : 1)) {
        return memory;
    }
    end_for_out_of_memory();
}

} // namespace

// Allocation through malloc: a failure ends the process instead of throwing std::bad_alloc.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
// The forms that answer a failure with null (a sort's temporary buffer asks with them).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

// The GNU C++ library's throw helpers, which its containers and strings call. Defined here, the
// library's own (which build and throw exception objects) are never linked.
namespace std {
void __throw_bad_alloc() {
    end_for_out_of_memory();
}
void __throw_bad_array_new_length() {
    end_for_out_of_memory();
}
void __throw_bad_exception() {
    end_for_broken_invariant();
}
void __throw_bad_cast() {
    end_for_broken_invariant();
}
void __throw_bad_typeid() {
    end_for_broken_invariant();
}
void __throw_logic_error(const char*) {
    end_for_broken_invariant();
}
void __throw_domain_error(const char*) {
    end_for_broken_invariant();
}
void __throw_invalid_argument(const char*) {
    end_for_broken_invariant();
}
void __throw_length_error(const char*) {
    end_for_broken_invariant();
}
void __throw_out_of_range(const char*) {
    end_for_broken_invariant();
}
void __throw_out_of_range_fmt(const char*, ...) {
    end_for_broken_invariant();
}
void __throw_runtime_error(const char*) {
    end_for_broken_invariant();
}
void __throw_range_error(const char*) {
    end_for_broken_invariant();
}
void __throw_overflow_error(const char*) {
    end_for_broken_invariant();
}
void __throw_underflow_error(const char*) {
    end_for_broken_invariant();
}
void __throw_system_error(int) {
    end_for_broken_invariant();
}
void __throw_bad_function_call() {
    end_for_broken_invariant();
}
} // namespace std

// The handler std::terminate calls unless the program sets another.
namespace __cxxabiv1 {
extern std::terminate_handler __terminate_handler;
std::terminate_handler __terminate_handler = end_for_broken_invariant;
} // namespace __cxxabiv1

// The guards of function-local statics, as the C++ ABI defines them: byte 0 of the guard is set
// once the object is made (the compiler's inline check reads it), byte 1 while one thread makes
// it, other threads waiting meanwhile. One lock for all guards, not held while an object is
// made: statics are made rarely, and one may make another.
namespace {

SRWLOCK guard_lock = SRWLOCK_INIT;
CONDITION_VARIABLE guard_done = CONDITION_VARIABLE_INIT;

unsigned char* guard_bytes(__cxxabiv1::__guard* guard) {
    return reinterpret_cast<unsigned char*>(guard);
}

bool made(__cxxabiv1::__guard* guard) {
    return std::atomic_ref(guard_bytes(guard)[0]).load(std::memory_order_acquire) != 0;
}

} // namespace

// Declared extern "C" by <cxxabi.h>.
namespace __cxxabiv1 {

int __cxa_guard_acquire(__guard* guard) {
    if (made(guard)) {
        return 0;
    }
    AcquireSRWLockExclusive(&guard_lock);
    while (!made(guard) && guard_bytes(guard)[1] != 0) {
        SleepConditionVariableSRW(&guard_done, &guard_lock, INFINITE, 0);
    }
    const bool make_it = !made(guard);
    if (make_it) {
        guard_bytes(guard)[1] = 1;
    }
    ReleaseSRWLockExclusive(&guard_lock);
    return make_it ? 1 : 0;
}

void __cxa_guard_release(__guard* guard) {
    AcquireSRWLockExclusive(&guard_lock);
    guard_bytes(guard)[1] = 0;
    std::atomic_ref(guard_bytes(guard)[0]).store(1, std::memory_order_release);
    ReleaseSRWLockExclusive(&guard_lock);
    WakeAllConditionVariable(&guard_done);
}

// A construction left by an exception: only code built with exceptions calls it, such as members
// of the C++ library, which would otherwise bring the library's own guards.
void __cxa_guard_abort(__guard* guard) {
    AcquireSRWLockExclusive(&guard_lock);
    guard_bytes(guard)[1] = 0;
    ReleaseSRWLockExclusive(&guard_lock);
    WakeAllConditionVariable(&guard_done);
}

} // namespace __cxxabiv1
