// The programs the user excluded from conversion (excluded_programs in hotaru.ini), as the hook
// library matches them: platform-free, allocating nothing and throwing nothing.
#pragma once

#include <string_view>

namespace hotaru {

// Whether `name` is one of the executable file names of a ';'-separated list (blanks around
// each name ignored), without regard to ASCII case. Allocates nothing: the hook library asks it.
bool is_listed_program(std::u16string_view list, std::u16string_view name);

} // namespace hotaru
