// Every byte string is a layout file for the layout tool's check: whatever the file holds, the
// check reads only within its buffers, and its report opens with the encoding (or is the one
// verdict on a file that is not text) and closes with a line that says whether anything was
// dropped.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "layout_tool/layout_check.h"

namespace {

void fail(const char* invariant) {
    std::fprintf(stderr, "the check broke an invariant: %s\n", invariant);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hotaru;
    const LayoutCheck check = check_layout(std::span<const unsigned char>(data, size),
                                           FileEnd::whole, KeyboardKind{}, Language::english);
    const std::string& report = check.report;
    const bool not_text = report.starts_with("The file is not text (");
    if (!(report.starts_with("Encoding: ") || not_text) || !report.ends_with("\n")) {
        fail("the report opens with the encoding or the verdict and ends with a line end");
    }
    if (not_text && report.find('\n') + 1 != report.size()) {
        fail("a file that is not text gets one line");
    }
    const bool clean = report.ends_with("\nNothing is ignored or cut\n");
    if (clean != (check.outcome == CheckOutcome::clean)) {
        fail("the closing line matches the outcome");
    }
    return 0;
}
