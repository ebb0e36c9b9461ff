/*
 * Checks, repairs and trims UTF-8 text on top of one strict decoder, decode_one. The public
 * functions walk through the bytes by the length it returns and differ in how they treat an
 * invalid sequence: is_valid_utf8 fails, utf8_lossy substitutes it, and trim_unicode stops there.
 */
#include "unicode_text.h"

namespace arwk {

namespace {

// Decodes one character at s[i]; returns its length (0 for an invalid sequence, whose
// maximal subpart length goes to bad_len).
size_t decode_one(std::string_view s, size_t i, char32_t& out, size_t& bad_len) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  bad_len = 1;
  if (c < 0x80) {
    out = c;
    return 1;
  }
  size_t need;
  char32_t cp;
  // lo and hi bound only the second byte. Lead bytes E0 and F0 raise lo to refuse overlong forms,
  // ED lowers hi to keep out surrogates, and F4 lowers it to end at U+10FFFF. C0 and C1 could only
  // start overlong forms and fall through to the invalid case.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      // The k bytes accepted so far form the bad part: E2 82 at the end of the text gives 2, so
      // utf8_lossy replaces both by a single U+FFFD.
      bad_len = k;
      return 0;
    }
    const unsigned char t = b(i + k);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (t < l || t > h) {
      bad_len = k;
      return 0;
    }
    // Each continuation byte adds six bits: for C3 A4, cp is 3, then (3 << 6) | 0x24 = 0xE4.
    cp = (cp << 6) | (t & 0x3F);
  }
  out = cp;
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t c;
    size_t bad;
    size_t n = decode_one(bytes, i, c, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t c;
    size_t bad;
    size_t n = decode_one(bytes, i, c, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // bad is at least 1, so the loop always advances, and the byte that broke the sequence is
      // decoded afresh.
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Returns a view into text, which must outlive it. Text made only of white space ends the first
// loop with start at the end and gives an empty view.
std::string_view trim_unicode(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    char32_t c;
    size_t bad;
    size_t n = decode_one(text, start, c, bad);
    if (n == 0 || !is_unicode_space(c)) break;
    start += n;
  }
  // From the back: find the start of the last character, test it, repeat.
  size_t end = text.size();
  while (end > start) {
    size_t k = end - 1;
    while (k > start && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80 && end - k < 4) --k;
    char32_t c;
    size_t bad;
    size_t n = decode_one(text, k, c, bad);
    // The k + n != end test refuses a character followed by stray continuation bytes. For a blank,
    // "a" and U+3000 (5 bytes), k goes from 4 back to 2, the three bytes match, end becomes 2, and
    // "a" remains.
    if (n == 0 || k + n != end || !is_unicode_space(c)) break;
    end = k;
  }
  return text.substr(start, end - start);
}

}  // namespace arwk
