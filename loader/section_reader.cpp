#include "loader/section_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "block/profile_text.h"
#include "loader/cp932.h"
#include "loader/utf8.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace hotaru {

namespace {

constexpr char16_t replacement_char = 0xFFFD;

// The blanks trimmed from lines and names: ASCII white space and ^Z, the DOS end-of-file mark
// that old editors leave behind.
bool is_blank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x1A;
}

std::u16string_view trim(std::u16string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_blank(text[begin])) {
        ++begin;
    }
    while (end > begin && is_blank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// ---- Decoding into the one text buffer ----

void decode_utf16(std::span<const unsigned char> bytes, bool big_endian, FileEnd end,
                  std::u16string& text) {
    text.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned first = bytes[2 * i];
        const unsigned second = bytes[2 * i + 1];
        text[i] = static_cast<char16_t>(big_endian ? (first << 8 | second) : (second << 8 | first));
    }
    // A high surrogate at the cut lost its partner to the cut.
    if (end == FileEnd::cut && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
        text.pop_back();
    }
}

// Where each ill-formed part of UTF-8 was replaced: offsets into the decoded text.
struct IllFormedParts {
    // More than this many is no UTF-8 file with a stray byte or two: the decoding gives up.
    static constexpr std::size_t most = 1024;
    std::vector<std::size_t> offsets;
    bool too_many = false;
};

// Decodes UTF-8 into `text`, which must hold bytes.size() units (no sequence yields more units
// than it has bytes), and shrinks it to what was decoded. An ill-formed part becomes one U+FFFD;
// with `parts`, its place is recorded there, and past IllFormedParts::most the decoding stops.
void decode_utf8(std::span<const unsigned char> bytes, FileEnd end, std::u16string& text,
                 IllFormedParts* parts) {
    char16_t* const start = text.data();
    char16_t* out = start;
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        if (bytes[i] < 0x80) {
            *out++ = bytes[i++];
            continue;
        }
        const Utf8Sequence sequence = decode_utf8_sequence(bytes, i);
        if (sequence.outcome == Utf8Outcome::character) {
            out = put_code_point(out, sequence.code_point);
            i = sequence.end;
            continue;
        }
        if (sequence.outcome == Utf8Outcome::runs_past_end && end == FileEnd::cut) {
            // The start of a character whose rest lies behind the cut.
            break;
        }
        i = sequence.end;
        if (parts != nullptr) {
            if (parts->offsets.size() == IllFormedParts::most) {
                parts->too_many = true;
                break;
            }
            parts->offsets.push_back(static_cast<std::size_t>(out - start));
        }
        *out++ = replacement_char;
    }
    text.resize(static_cast<std::size_t>(out - start));
}

// Shift-JIS bytes without a lead byte at the cut whose trail byte was cut off. A byte that is no
// lead byte never takes the next one with it, so a character starts after it, and the lead
// bytes that follow pair up from there: an odd run of them at the end leaves the last one alone.
std::span<const unsigned char> without_cut_lead_byte(std::span<const unsigned char> bytes,
                                                     FileEnd end) {
    if (end == FileEnd::whole) {
        return bytes;
    }
    std::size_t run = 0;
    while (run < bytes.size() && cp932_lead_row[bytes[bytes.size() - 1 - run]] != 0) {
        ++run;
    }
    return run % 2 == 1 ? bytes.first(bytes.size() - 1) : bytes;
}

void decode_shift_jis(std::span<const unsigned char> bytes, FileEnd end, std::u16string& text) {
    const std::span<const unsigned char> shift_jis = without_cut_lead_byte(bytes, end);
    text.resize(shift_jis.size());
    text.resize(decode_cp932(shift_jis, text.data()));
}

// Decodes the whole file into `text` and tells its encoding. A file without a byte-order mark is
// decoded as UTF-8 first; where that meets ill-formed parts, `parts` says where, and the caller
// decides between UTF-8 and Shift-JIS (decode_section_file).
TextEncoding decode_text(std::span<const unsigned char> bytes, FileEnd end, std::u16string& text,
                         IllFormedParts& parts) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        decode_utf16(bytes.subspan(2), false, end, text);
        return TextEncoding::utf16le;
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        decode_utf16(bytes.subspan(2), true, end, text);
        return TextEncoding::utf16be;
    }
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        text.resize(bytes.size() - 3);
        decode_utf8(bytes.subspan(3), end, text, nullptr);
        return TextEncoding::utf8_with_bom;
    }
    text.resize(bytes.size());
    decode_utf8(bytes, end, text, &parts);
    return TextEncoding::utf8;
}

// ---- Lines, headers and the lines a section hands out ----

constexpr std::size_t npos = std::u16string_view::npos;

// A line of a section body, and where its first '=' and its first NUL are (npos for none).
struct BodyLine {
    std::u16string_view text;
    std::size_t equals = npos;
    std::size_t nul = npos;
};

// A set of units below 64 as a bit mask, for scans that stop at a few units.
constexpr std::uint64_t unit_bit(char16_t c) {
    return std::uint64_t{1} << c;
}
constexpr std::uint64_t line_ends = unit_bit(u'\n') | unit_bit(u'\r');

// Without a branch on c < 64: text alternates between kana and commas, which no predictor
// follows.
bool in_set(std::uint64_t set, char16_t c) {
    return (static_cast<std::uint64_t>(c < 64) & set >> (c & 63)) != 0;
}

// The first unit at or after `at` that is in `stops`, some of LF, CR, '=' and NUL, or `size`.
// Sixteen units at a time, then eight, are passed over while none of them is any of those four;
// most of a line is none.
std::size_t find_stop(const char16_t* data, std::size_t at, std::size_t size, std::uint64_t stops) {
#if defined(__SSE2__) || defined(_M_X64)
    // A unit below U+000E (LF, CR and NUL among them) or '=': two tests where one for each of
    // the four would take four. The few other units below U+000E are passed over one by one.
    const __m128i sign = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i below_controls_end = _mm_set1_epi16(static_cast<short>(0x800E));
    const __m128i equals = _mm_set1_epi16(u'=');
    // All ones in the lane of each of the eight units from `from` that may be a stop.
    const auto candidates = [&](std::size_t from) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        return _mm_or_si128(_mm_cmplt_epi16(_mm_xor_si128(units, sign), below_controls_end),
                            _mm_cmpeq_epi16(units, equals));
    };
    // Passes over `width` units at a time while none of them may be a stop; true at a stop.
    // `candidates_mask` packs the candidates to a byte a unit, so that its mask has a bit a unit.
    const auto scan = [&](std::size_t width, auto candidates_mask) {
        while (size - at >= width) {
            const auto mask = static_cast<unsigned>(candidates_mask());
            if (mask == 0) {
                at += width;
                continue;
            }
            at += static_cast<std::size_t>(std::countr_zero(mask));
            if (in_set(stops, data[at])) {
                return true;
            }
            ++at;
        }
        return false;
    };
    if (scan(16,
             [&] {
                 return _mm_movemask_epi8(_mm_packs_epi16(candidates(at), candidates(at + 8)));
             }) ||
        scan(8, [&] {
            return _mm_movemask_epi8(_mm_packs_epi16(candidates(at), _mm_setzero_si128()));
        })) {
        return at;
    }
#endif
    while (at < size && !in_set(stops, data[at])) {
        ++at;
    }
    return at;
}

// The lines of a range of the text, split at LF, CR and CRLF.
struct LineWalk {
    std::u16string_view text;
    std::size_t at;

    bool done() const { return at >= text.size(); }

    // The next line without its line end; `at` moves past the line end. For each of '=' and NUL
    // in `marks`, the line's first one is recorded, all in the one pass that finds the end.
    BodyLine next(std::uint64_t marks) {
        const char16_t* const data = text.data();
        const std::size_t size = text.size();
        const std::size_t begin = at;
        BodyLine line;
        std::uint64_t stops = line_ends | marks;
        std::size_t end = begin;
        for (;; ++end) {
            end = find_stop(data, end, size, stops);
            if (end == size || data[end] == u'\n' || data[end] == u'\r') {
                break;
            }
            // The first '=' or NUL: recorded, and not stopped at again.
            std::size_t& found = data[end] == u'=' ? line.equals : line.nul;
            found = end - begin;
            stops &= ~unit_bit(data[end]);
        }
        at = end + 1;
        if (end < size && data[end] == u'\r' && at < size && data[at] == u'\n') {
            ++at;
        }
        line.text = text.substr(begin, end - begin);
        return line;
    }
    std::u16string_view next() { return next(0).text; }
    BodyLine next_body_line() { return next(unit_bit(u'=') | unit_bit(u'\0')); }
};

// The name of a header line "[name]" (a trimmed line), or nothing for any other line. The name
// runs to the last ']' and is trimmed; text after it is ignored.
std::optional<std::u16string_view> header_name(std::u16string_view line) {
    if (line.empty() || line.front() != u'[') {
        return std::nullopt;
    }
    const std::size_t close = line.rfind(u']');
    if (close == std::u16string_view::npos) {
        return std::nullopt;
    }
    return trim(line.substr(1, close - 1));
}

// A line in the form it is handed out: a key=value line loses the blanks around '='; text after
// a NUL is cut off, as the platform's string copies do.
struct HandedOutLine {
    enum class Form { plain, key_value };
    Form form;
    std::u16string_view key; // the whole line when plain
    std::u16string_view value;

    std::size_t size() const {
        return form == Form::plain ? key.size() : key.size() + 1 + value.size();
    }
    // Writes the first `count` units of the line.
    void copy(char16_t* out, std::size_t count) const {
        const std::size_t from_key = std::min(count, key.size());
        out = std::copy_n(key.data(), from_key, out);
        if (count > from_key) {
            *out++ = u'=';
            std::copy_n(value.data(), count - from_key - 1, out);
        }
    }
};

// The handed-out form of a trimmed line whose first '=' and first NUL are at `equals` and `nul`.
HandedOutLine handed_out(std::u16string_view line, std::size_t equals, std::size_t nul) {
    if (equals == npos) {
        return {HandedOutLine::Form::plain, line.substr(0, nul), {}};
    }
    // The line starts with no blank, so the key starts with the line, and a NUL, being no blank,
    // stays inside the trimmed key or value it falls in.
    const std::u16string_view key = trim(line.substr(0, equals));
    if (nul < equals) {
        return {HandedOutLine::Form::plain, key.substr(0, nul), {}};
    }
    const std::u16string_view after_equals = line.substr(equals + 1);
    const std::u16string_view value = trim(after_equals);
    const std::size_t value_nul =
        nul == npos
            ? npos
            : nul - (equals + 1) - static_cast<std::size_t>(value.data() - after_equals.data());
    return {HandedOutLine::Form::key_value, key, value.substr(0, value_nul)};
}

// Picks the lines a section hands out from its body lines, one at a time: blank lines and
// comments (';' first) are passed over, and of a run of lines with an empty key (the text before
// '=', or the whole line, up to a NUL) only the first is kept; a comment ends such a run.
struct SectionLineFilter {
    bool after_empty_key = false;

    std::optional<HandedOutLine> take(const BodyLine& raw) {
        const std::u16string_view line = trim(raw.text);
        if (line.empty()) {
            return std::nullopt;
        }
        if (line.front() == u';') {
            after_empty_key = false;
            return std::nullopt;
        }
        const auto lead = static_cast<std::size_t>(line.data() - raw.text.data());
        const auto in_line = [lead](std::size_t at) { return at == npos ? npos : at - lead; };
        const HandedOutLine out = handed_out(line, in_line(raw.equals), in_line(raw.nul));
        // The key is what precedes '=' in the handed-out form, up to a NUL.
        const bool empty_key = out.key.empty();
        if (empty_key && after_empty_key) {
            return std::nullopt;
        }
        after_empty_key = empty_key;
        if (out.size() == 0) {
            return std::nullopt;
        }
        return out;
    }
};

// Copies the lines into the buffer they were cut for, each followed by its NUL, and the final NUL.
void deliver(SectionLines&& lines, char16_t* buffer) {
    std::size_t written = 0;
    for (; !lines.line().empty(); lines.advance()) {
        std::copy(lines.line().begin(), lines.line().end(), buffer + written);
        written += lines.line().size();
        buffer[written++] = 0;
    }
    buffer[written] = 0;
    if (written == 0) {
        // An empty text still ends in two NULs: whoever looks at the first two units never sees
        // the previous section's text.
        buffer[1] = 0;
    }
}

// The layer and mode whose section the loader reads under this name: the mode name alone for
// layer 0, or the decimal digits of 1..50 (no sign, no leading zero) directly before it.
std::optional<std::pair<int, int>> loadable_section(std::u16string_view name) {
    int layer = 0;
    std::size_t digits = 0;
    while (digits < name.size() && digits < 3 && name[digits] >= u'0' && name[digits] <= u'9') {
        layer = layer * 10 + (name[digits] - u'0');
        ++digits;
    }
    if (digits > 0 && (name[0] == u'0' || layer > max_layer)) {
        return std::nullopt;
    }
    const std::u16string_view mode_name = name.substr(digits);
    for (int mode = 0; mode < mode_count; ++mode) {
        if (mode_name == mode_section_names[mode]) {
            return std::pair{layer, mode};
        }
    }
    return std::nullopt;
}

// Walks the text's lines, calling `on_header(name, start of the header line, start of the next
// line)` for every header until it returns false.
template <typename OnHeader> void for_each_header(std::u16string_view text, OnHeader on_header) {
    LineWalk walk{text, 0};
    while (!walk.done()) {
        const std::size_t line_start = walk.at;
        const std::optional<std::u16string_view> name = header_name(trim(walk.next()));
        if (name && !on_header(*name, line_start, std::min(walk.at, text.size()))) {
            return;
        }
    }
}

// Records the body of the first section of each loadable name.
void index_loadable_sections(SectionFile& file) {
    // The body being collected: it ends where the next header starts.
    std::optional<TextRange>* open = nullptr;
    for_each_header(
        file.text, [&](std::u16string_view name, std::size_t header_start, std::size_t body_start) {
            if (open != nullptr) {
                (*open)->end = header_start;
                open = nullptr;
            }
            if (const auto section = loadable_section(name)) {
                std::optional<TextRange>& slot = file.loadable[section->first][section->second];
                if (!slot) {
                    slot = TextRange{body_start, body_start};
                    open = &slot;
                }
            }
            return true;
        });
    if (open != nullptr) {
        (*open)->end = file.text.size();
    }
}

// The line of the text around `offset`, without its line end.
std::u16string_view line_around(std::u16string_view text, std::size_t offset) {
    const std::size_t before = text.find_last_of(u"\r\n", offset);
    const std::size_t begin = before == npos ? 0 : before + 1;
    const std::size_t after = text.find_first_of(u"\r\n", offset);
    return text.substr(begin, (after == npos ? text.size() : after) - begin);
}

// Whether every ill-formed part of a file decoded as UTF-8 lies in a comment line (its first
// non-blank unit ';'), which no section ever hands out. Such a file is UTF-8 with a stray byte an
// editor left, and reads as UTF-8: every line any section hands out is the same as it would be in
// Shift-JIS. A Shift-JIS layout never passes: every section name the loader reads starts with a
// katakana or kanji whose first Shift-JIS byte (0x81..0x9F) can never start a UTF-8 character, so
// its header lines are ill-formed UTF-8.
bool only_in_comment_lines(std::u16string_view text, const std::vector<std::size_t>& offsets) {
    return std::all_of(offsets.begin(), offsets.end(), [&](std::size_t offset) {
        return trim(line_around(text, offset)).starts_with(u';');
    });
}

} // namespace

SectionLines::SectionLines(std::u16string_view text, std::optional<TextRange> body,
                           std::size_t units)
    : lines_(body ? text.substr(0, body->end) : std::u16string_view()),
      next_(body ? body->begin : 0), room_(units) {
    advance();
}

void SectionLines::advance() {
    if (!line_.empty()) {
        offset_ += line_.size() + 1;
    }
    line_ = {};
    const char16_t* const data = lines_.data();
    std::size_t end = next_;
    while (next_ < lines_.size()) {
        end = find_stop(data, next_, lines_.size(), line_ends | unit_bit(u'=') | unit_bit(u'\0'));
        // An empty line hands out nothing and leaves the filter as it was: passed over here.
        if (end != next_ || !in_set(line_ends, data[end])) {
            break;
        }
        end = ++next_;
    }
    // Most lines are handed out as they stand: nothing to trim at either end, no comment mark, no
    // '=' and no NUL, and room for all of them. Any other line goes through the filter.
    if (end > next_ && (end == lines_.size() || in_set(line_ends, data[end])) &&
        !is_blank(data[next_]) && data[next_] != u';' && !is_blank(data[end - 1]) &&
        end - next_ + 2 <= room_) {
        line_ = std::u16string_view(data + next_, end - next_);
        room_ -= line_.size() + 1;
        after_empty_key_ = false;
        next_ = end + 1;
        if (end < lines_.size() && data[end] == u'\r' && next_ < lines_.size() &&
            data[next_] == u'\n') {
            ++next_;
        }
        return;
    }
    take_through_filter();
}

void SectionLines::take_through_filter() {
    LineWalk walk{lines_, next_};
    SectionLineFilter filter{after_empty_key_};
    // A line is taken while the buffer has room for a unit of it, its NUL and the final NUL.
    while (!walk.done() && room_ > 2) {
        const std::optional<HandedOutLine> handed_out = filter.take(walk.next_body_line());
        if (!handed_out) {
            continue;
        }
        const std::size_t taken = std::min(handed_out->size(), room_ - 2);
        room_ -= taken + 1;
        // The key, '=' and the value stand together in the file unless blanks around '=' were
        // trimmed.
        const bool as_in_file =
            handed_out->form == HandedOutLine::Form::plain ||
            handed_out->key.data() + handed_out->key.size() + 1 == handed_out->value.data();
        if (as_in_file) {
            line_ = std::u16string_view(handed_out->key.data(), taken);
        } else {
            copy_.resize(taken);
            handed_out->copy(copy_.data(), taken);
            line_ = copy_;
        }
        break;
    }
    next_ = walk.at;
    after_empty_key_ = filter.after_empty_key;
}

SectionFile decode_section_file(std::span<const unsigned char> bytes, FileEnd end) {
    SectionFile file;
    IllFormedParts parts;
    file.encoding = decode_text(bytes, end, file.text, parts);
    if (file.encoding == TextEncoding::utf8 &&
        (parts.too_many || !only_in_comment_lines(file.text, parts.offsets))) {
        decode_shift_jis(bytes, end, file.text);
        file.encoding = TextEncoding::shift_jis;
    }
    index_loadable_sections(file);
    return file;
}

SectionLines section_lines(const SectionFile& file, int layer, int mode, std::size_t units) {
    return SectionLines(file.text, file.loadable[layer][mode], units);
}

SectionLines section_lines(const SectionFile& file, std::u16string_view name, std::size_t units) {
    // The lines before the first header, unless the name is found behind a header.
    std::optional<TextRange> body;
    if (name.empty()) {
        body = TextRange{0, file.text.size()};
    }
    for_each_header(file.text, [&](std::u16string_view header, std::size_t header_start,
                                   std::size_t body_start) {
        if (body) {
            body->end = header_start;
            return false;
        }
        if (same_ignoring_ascii_case(header, name)) {
            body = TextRange{body_start, file.text.size()};
        }
        return true;
    });
    return SectionLines(file.text, body, units);
}

void read_section(const SectionFile& file, int layer, int mode, char16_t* buffer,
                  std::size_t size) {
    deliver(section_lines(file, layer, mode, size), buffer);
}

void read_section(const SectionFile& file, std::u16string_view name, char16_t* buffer,
                  std::size_t size) {
    deliver(section_lines(file, name, size), buffer);
}

std::vector<SectionListing> list_sections(const SectionFile& file) {
    std::vector<SectionListing> sections(1);
    LineWalk walk{file.text, 0};
    SectionLineFilter filter;
    for (std::size_t line_number = 1; !walk.done(); ++line_number) {
        const BodyLine line = walk.next_body_line();
        if (const std::optional<std::u16string_view> name = header_name(trim(line.text))) {
            sections.push_back({*name, line_number, {}});
            filter = {};
        } else if (filter.take(line)) {
            sections.back().lines.push_back(line_number);
        }
    }
    return sections;
}

} // namespace hotaru
