// The section reader of the layout loader: the file is read and decoded once per load, and every
// section read is answered from memory under the platform reader's contract: the lines of the
// named section in file order, each followed by one NUL, one more NUL after the last line, cut to
// the buffer with two NULs still at the end, no empty line.
//
// The decoded text is one buffer; a section is a range of it, and its lines are taken from that
// range one at a time as they are handed out (SectionLines): the row parser reads them from
// there, and a section read copies them into a buffer. Only the sections the loader can ask for
// are indexed, so a file full of other sections costs its text and nothing per section.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "block/layout_block.h"

namespace hotaru {

// The section name of each ShiftMode, without the layer prefix.
inline constexpr std::array<std::u16string_view, mode_count> mode_section_names{
    u"シフト無し",         u"左親指シフト",         u"右親指シフト",         u"小指シフト",
    u"ローマ字シフト無し", u"ローマ字左親指シフト", u"ローマ字右親指シフト", u"ローマ字小指シフト",
    u"英数シフト無し",     u"英数左親指シフト",     u"英数右親指シフト",     u"英数小指シフト",
};

// Units of the buffer every section is read into, terminators included.
inline constexpr std::size_t section_buffer_units = 4096;

// The encoding a layout file was read in, as told by its byte-order mark or its bytes.
enum class TextEncoding { utf8, utf8_with_bom, utf16le, utf16be, shift_jis };

// Bytes of a layout file that are read at most; the rest of a larger file is ignored, as if the
// file ended there. Real layouts are a few kilobytes; this bounds the memory a stray file takes.
inline constexpr std::size_t max_layout_file_bytes = 32 * 1024 * 1024;

// Whether the bytes are the whole file or only its first part, the rest left unread. At a cut,
// a character whose bytes run past the end is a piece of a real character, not a broken one: it
// is dropped and says nothing about the encoding.
enum class FileEnd { whole, cut };

// Units [begin, end) of the decoded text.
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A decoded layout file.
struct SectionFile {
    TextEncoding encoding = TextEncoding::utf8;
    std::u16string text;
    // The body (the lines after its header up to the next header) of the first section named
    // "<layer><mode name>" for each layer 1..50 and mode, and "<mode name>" for layer 0; none for
    // a layer and mode whose section the file does not have.
    std::array<std::array<std::optional<TextRange>, mode_count>, layer_count> loadable{};
};

// Decodes a whole file: UTF-16 LE/BE with byte-order mark, UTF-8 with or without one, else
// Shift-JIS (code page 932).
SectionFile decode_section_file(std::span<const unsigned char> bytes, FileEnd end = FileEnd::whole);

// The lines one section hands out, one at a time: in file order, none empty, each as a buffer of
// `units` units would hold it (without its NUL), the last one cut where that buffer would cut
// the text. The line at hand is a view of the file's text wherever it stands there as it is
// handed out, which is almost always; a key=value line with blanks around its '=' is handed out
// from a copy kept here. A view lasts until the next advance.
class SectionLines {
  public:
    // body: a section body of `text` (the lines after its header), none for a missing section.
    SectionLines(std::u16string_view text, std::optional<TextRange> body, std::size_t units);
    // The line at hand may lie in the copy kept here, so the object stays where it was made.
    SectionLines(const SectionLines&) = delete;
    SectionLines& operator=(const SectionLines&) = delete;

    // The line at hand; empty once the section has no more.
    std::u16string_view line() const { return line_; }
    // Where the line at hand starts in the buffer: the units of the lines before it, each with
    // its NUL. Once the section has no more lines, the units of all of them.
    std::size_t offset() const { return offset_; }
    void advance();

  private:
    // The next line the filter lets through, from next_ on.
    void take_through_filter();

    std::u16string_view lines_; // the text up to the body's end
    std::size_t next_ = 0;      // where the next line of the body starts
    std::size_t room_ = 0;      // units of the buffer not yet taken
    bool after_empty_key_ = false;
    std::u16string copy_;
    std::u16string_view line_;
    std::size_t offset_ = 0;
};

// The lines of the section of `layer` and `mode`, the one the loader reads.
SectionLines section_lines(const SectionFile& file, int layer, int mode,
                           std::size_t units = section_buffer_units);

// The lines of the section named `name`, matched without regard to the case of ASCII letters;
// the first section of that name wins, and the lines before the first header form the section
// with the empty name. Searches the text, so it serves tools and tests, not the loader.
SectionLines section_lines(const SectionFile& file, std::u16string_view name, std::size_t units);

// Fills `buffer` (of `size` units, size >= 2) with the section of `layer` and `mode`, the one the
// loader reads.
void read_section(const SectionFile& file, int layer, int mode, char16_t* buffer, std::size_t size);

// Fills `buffer` the same way with the section named `name` (section_lines).
void read_section(const SectionFile& file, std::u16string_view name, char16_t* buffer,
                  std::size_t size);

// One section as the file holds it, for tools that report on a layout file.
struct SectionListing {
    std::u16string_view name; // a view of the file's text; empty for the lines before any header
    std::size_t header_line;  // 1 for the file's first line; 0 for the lines before any header
    std::vector<std::size_t> lines; // the line numbers of the lines the section hands out
};

// Every section header of the file in file order, after the lines before the first header,
// repeated names included (only the first of a name is ever read).
std::vector<SectionListing> list_sections(const SectionFile& file);

} // namespace hotaru
