// The setting excluded_programs as the user writes it, turned into the list of executable file
// names the hook library matches: platform-free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hotaru {

// Why a listed entry excludes no program.
enum class ExcludedEntryFault : std::uint8_t {
    wildcard,          // '*' or '?': names are matched whole, not as patterns
    invalid_character, // a character no file name holds
    no_file_name,      // a path ending in a separator names a folder
};

struct ExcludedEntryProblem {
    std::u16string entry; // as written, trimmed
    ExcludedEntryFault fault;
};

struct ExcludedPrograms {
    // Executable file names separated by ';', at most max_program_list_units units.
    std::u16string names;
    std::vector<ExcludedEntryProblem> problems;
    bool cut = false; // the names did not fit: the ones from the first that did not are left out
};

// Each entry of the ';'-separated setting, trimmed of blanks and of double quotes around it, as
// a user means it: a full path by its file name part, a name without ".exe" with it added.
ExcludedPrograms read_excluded_programs(std::u16string_view setting);

} // namespace hotaru
