#pragma once
// UTF-8 helpers for texts that come from outside (the core, files, the window).
#include <string>
#include <string_view>

namespace arwk {

bool is_valid_utf8(std::string_view bytes);

// The bytes decoded as UTF-8, every invalid sequence (maximal subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// True for the characters of Unicode's White_Space property.
bool is_unicode_space(char32_t c);

// The text without Unicode white space at both ends; the text must be valid UTF-8
// (invalid bytes count as not white space).
std::string_view trim_unicode(std::string_view text);

}  // namespace arwk
