// The programs the user excluded from conversion (excluded_programs in hotaru.ini), as the hook
// library matches them: platform-free, allocating nothing and throwing nothing.
#pragma once

#include <cstddef>
#include <string_view>

namespace hotaru {

// Units of the list of executable file names the hook library keeps, far above any real list:
// a longer setting is cut at a whole name, and the user told (excluded_programs.h).
inline constexpr std::size_t max_program_list_units = 32767;

// Whether `name` is one of the executable file names of a ';'-separated list (blanks around
// each name ignored), without regard to ASCII case: whole names only.
bool is_listed_program(std::u16string_view list, std::u16string_view name);

// The file name at the end of an executable's path (after its last '\' or '/'), as
// excluded_programs lists it.
std::u16string_view executable_name(std::u16string_view full_path);

// The longest start of the list that holds at most `units` units and ends with a whole name, so
// that no name is cut into another program's.
std::u16string_view whole_names_within(std::u16string_view list, std::size_t units);

} // namespace hotaru
