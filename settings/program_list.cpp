#include "settings/program_list.h"

#include "block/profile_text.h"

namespace hotaru {

bool is_listed_program(std::u16string_view list, std::u16string_view name) {
    if (trim_spaces_and_tabs(name).empty()) {
        return false;
    }
    for (;;) {
        // Views cut by hand: substr checks its position and would bring the C++ runtime's
        // exceptions into the hook library.
        const std::size_t semicolon = list.find(u';');
        const std::u16string_view entry(
            list.data(), semicolon == std::u16string_view::npos ? list.size() : semicolon);
        if (same_ignoring_ascii_case(trim_spaces_and_tabs(entry), trim_spaces_and_tabs(name))) {
            return true;
        }
        if (semicolon == std::u16string_view::npos) {
            return false;
        }
        list.remove_prefix(semicolon + 1);
    }
}

std::u16string_view whole_names_within(std::u16string_view list, std::size_t units) {
    if (list.size() <= units) {
        return list;
    }
    // The name that runs past the cut is left out with the ';' before it.
    std::size_t end = units;
    while (end > 0 && list[end] != u';') {
        --end;
    }
    return std::u16string_view(list.data(), end);
}

std::u16string_view executable_name(std::u16string_view full_path) {
    const std::size_t separator = full_path.find_last_of(u"\\/");
    const std::size_t start = separator == std::u16string_view::npos ? 0 : separator + 1;
    return {full_path.data() + start, full_path.size() - start};
}

} // namespace hotaru
