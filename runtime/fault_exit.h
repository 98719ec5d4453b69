// How a program of the product ends when the C++ runtime meets a fault it would otherwise throw
// for: the exit codes, one a kind of fault.
#pragma once

namespace hotaru {

enum class RuntimeFault {
    out_of_memory,    // an allocation failed
    broken_invariant, // a length, index or state the code never produces, or std::terminate
};

// Windows' own status for an allocation that fails, and the C runtime's code for abort().
inline constexpr int out_of_memory_exit_code = static_cast<int>(0xC0000017u);
inline constexpr int broken_invariant_exit_code = 3;

// Ends the process at once with the fault's exit code: no message, no handlers run, as a call to
// _Exit.
[[noreturn]] void end_process_for(RuntimeFault fault);

} // namespace hotaru
