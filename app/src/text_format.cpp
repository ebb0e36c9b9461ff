/*
 * Turns numbers into text and fills message templates with them. fmt_text walks the pattern once
 * and asks each argument for its text through plain() or fixed(), which pass doubles on to
 * shortest_double and fixed_double.
 */
#include "text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace arwk {

std::string shortest_double(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Fixed notation writes out every place: 1e308 takes 309 digits and 5e-324 takes 326 characters,
  // so 400 is enough.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string fixed_double(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  if (decimals < 0) decimals = 0;
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  // snprintf returned the full length without the terminator: 1e308 with 300 decimals needs 610.
  // The extra character holds the terminator and is cut off again.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), "%.*f", decimals, v);
  big.resize(static_cast<size_t>(n));
  return big;
}

std::string FmtArg::plain() const {
  if (auto s = std::get_if<std::string>(&v_)) return *s;
  if (auto i = std::get_if<std::int64_t>(&v_)) return std::to_string(*i);
  if (auto u = std::get_if<std::uint64_t>(&v_)) return std::to_string(*u);
  return shortest_double(std::get<double>(v_));
}

std::string FmtArg::fixed(int decimals) const {
  if (auto s = std::get_if<std::string>(&v_)) return *s;
  if (auto i = std::get_if<std::int64_t>(&v_)) {
    // Without decimals the integer never passes through a double, which would turn
    // 9007199254740993 into 9007199254740992.
    return decimals == 0 ? std::to_string(*i) : fixed_double(static_cast<double>(*i), decimals);
  }
  if (auto u = std::get_if<std::uint64_t>(&v_)) {
    return decimals == 0 ? std::to_string(*u) : fixed_double(static_cast<double>(*u), decimals);
  }
  return fixed_double(std::get<double>(v_), decimals);
}

std::string fmt_text(std::string_view pattern, std::initializer_list<FmtArg> args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  auto next = args.begin();
  size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    // Doubled braces are tested before placeholders, so "{{}}" gives "{}" and uses no argument.
    if (c == '{' && i + 1 < pattern.size() && pattern[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      out += '}';
      i += 2;
      continue;
    }
    if (c == '{') {
      size_t close = pattern.find('}', i);
      if (close != std::string_view::npos) {
        std::string_view spec = pattern.substr(i + 1, close - i - 1);
        int decimals = -1;
        bool known = spec.empty();
        // Just one digit is understood; any other spec counts as unknown.
        if (spec.size() == 3 && spec[0] == ':' && spec[1] == '.' && spec[2] >= '0' && spec[2] <= '9') {
          decimals = spec[2] - '0';
          known = true;
        }
        if (known && next != args.end()) {
          out += decimals < 0 ? next->plain() : next->fixed(decimals);
          ++next;
          i = close + 1;
          continue;
        }
        // Copied with its braces and without using an argument: "{x} {}" with 5 gives "{x} 5".
        out.append(pattern.substr(i, close - i + 1));
        i = close + 1;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace arwk
