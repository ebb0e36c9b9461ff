/*
 * Checks the small helpers for text and numbers: filling placeholders, converting between number
 * types with clamping, and handling UTF-8. They are pure functions, so the tests compare results
 * directly and share no state. The cases concentrate on limits where plain C++ conversions would
 * wrap or be undefined, and on byte sequences that are not valid text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "saturating.h"
#include "text_format.h"
#include "unicode_text.h"

using namespace arwk;

TEST(TextFormat, PlaceholdersFilledInOrder) {
  // A placeholder without an argument stays in the text as "{}", and doubled braces give single
  // ones. Without a precision 1.0 prints as "1", while {:.1} gives even the integer 3 a decimal.
  struct Case {
    std::string got, want;
  } cases[] = {
      {fmt("start {} exe={}", "0.1.12", "/opt/a"), "start 0.1.12 exe=/opt/a"},
      {fmt("Belichtung {:.1} ms", 7.8125), "Belichtung 7.8 ms"},
      {fmt("Belichtung {:.1} ms", 62.5), "Belichtung 62.5 ms"},
      {fmt("{:.2}s slow tick {} ms", 3.14159, 61), "3.14s slow tick 61 ms"},
      {fmt("Board füllt {:.0} % der Bildhöhe", 59.5), "Board füllt 60 % der Bildhöhe"},
      // printf rounds the exact binary value: 0.125 is a tie (even), 2.675 lies below.
      {fmt("{:.2}", 0.125), "0.12"},
      {fmt("{:.2}", 2.675), "2.67"},
      {fmt("{:.0}", 0.5), "0"},
      {fmt("{:.0}", 1.5), "2"},
      {fmt("{}", 1.0), "1"},
      {fmt("{}", 0.1), "0.1"},
      {fmt("{}", -7), "-7"},
      {fmt("{}", std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {fmt("{:.1}", 3), "3.0"},
      {fmt("{:.1}", std::nan("")), "NaN"},
      {fmt("a{}b{}", 1), "a1b{}"},
      {fmt("{{}} {}", 2), "{} 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Fractions are cut towards zero, so 2.9 gives 2 and -2.7 gives -2. NaN becomes 0, and values out
// of range stop at the nearest limit.
TEST(Saturating, FloatToIntegerNeverWraps) {
  EXPECT_EQ(saturate_cast<std::uint64_t>(std::nan("")), 0u);
  EXPECT_EQ(saturate_cast<std::uint64_t>(-1.0), 0u);
  EXPECT_EQ(saturate_cast<std::uint64_t>(2.9), 2u);
  EXPECT_EQ(saturate_cast<std::uint64_t>(1e30), std::numeric_limits<std::uint64_t>::max());
  // 9.3e18 lies just above the int64 maximum of about 9.22e18.
  EXPECT_EQ(saturate_cast<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturate_cast<std::int64_t>(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(saturate_cast<std::int32_t>(-2.7), -2);
  EXPECT_EQ(saturate_cast<std::int32_t>(std::numeric_limits<double>::infinity()), INT32_MAX);
  EXPECT_EQ(saturate_cast<std::int32_t>(5.0e9f), INT32_MAX);
}

TEST(Saturating, IntegerToInteger) {
  // Sign and width may both differ between source and target; a negative value becomes 0 in an
  // unsigned type.
  EXPECT_EQ(saturate_cast<std::uint32_t>(std::int64_t{-5}), 0u);
  EXPECT_EQ(saturate_cast<std::uint32_t>(std::int64_t{1} << 40), UINT32_MAX);
  EXPECT_EQ(saturate_cast<std::int32_t>(std::uint64_t{1} << 63), INT32_MAX);
  EXPECT_EQ(saturate_cast<std::int32_t>(std::int64_t{-1} << 40), INT32_MIN);
  EXPECT_EQ(saturate_cast<std::int64_t>(std::uint64_t{42}), 42);
  EXPECT_EQ(saturate_cast<std::uint64_t>(std::int32_t{7}), 7u);
  // The positive counterpart of INT64_MIN, 2^63, doesn't fit in int64, so the result is one less.
  EXPECT_EQ(saturating_abs(INT64_MIN), INT64_MAX);
  EXPECT_EQ(saturating_abs(-3), 3);
  EXPECT_EQ(saturating_neg(INT64_MIN), INT64_MAX);
}

TEST(UnicodeText, InvalidSequencesReplaced) {
  EXPECT_EQ(utf8_lossy("abc"), "abc");
  EXPECT_EQ(utf8_lossy("K\xC3\xA4se"), "K\xC3\xA4se");
  // One replacement for the bad byte, and the text on both sides is kept.
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // A truncated three-byte sequence is one replacement (its maximal subpart).
  EXPECT_EQ(utf8_lossy("\xE2\x82" "x"), "\xEF\xBF\xBD" "x");
  // Surrogates and overlong forms are invalid byte by byte.
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // These bytes would encode U+110000, one past the last code point U+10FFFF.
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x8E\xAF"));
}

TEST(UnicodeText, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_unicode(" anna "), "anna");
  EXPECT_EQ(trim_unicode("\t\r\n tok\n"), "tok");
  // No-break space, ideographic space and line separator count as white space.
  EXPECT_EQ(trim_unicode("\xC2\xA0\xE3\x80\x80x y\xE2\x80\xA8"), "x y");
  // Text made up of white space alone becomes empty.
  EXPECT_EQ(trim_unicode("   \n"), "");
  // A letter of two bytes must come through whole, with neither byte taken for white space.
  EXPECT_EQ(trim_unicode("\xC3\xA4"), "\xC3\xA4");
}
