// Text helpers of the layout tool: UTF-8 output of UTF-16 text, and the language of its words.
#pragma once

#include <string>
#include <string_view>

namespace hotaru {

enum class Language { japanese, english };

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::u16string_view text);

// Text for an XML document: & < > and " escaped.
std::string xml_escaped(std::string_view text);

} // namespace hotaru
