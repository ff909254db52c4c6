// UTF-8 text as template sources are written and as it turns up, typed by
// mistake, in templates and case files that hold PC characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace willasm::zeptool {

// Where the first character of two or more bytes begins in text at or
// after from; npos when there is none.
std::size_t findUtf8Sequence(std::string_view text, std::size_t from = 0);

// "U+20AC".
std::string codePointName(char32_t code);

// The characters (not bytes) in text before pos, plus one: the column a
// message names.
long columnAt(std::string_view text, std::size_t pos);

// What UTF-8 in text does: its first character, the PC characters its
// bytes print as and the character's PC byte; empty for text without one.
std::string utf8TextWarning(std::string_view text);

}  // namespace willasm::zeptool
