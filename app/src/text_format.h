#pragma once
// Text templates of the user-visible messages: "{}" takes a text or number as it is,
// "{:.1}", "{:.2}" and "{:.0}" a number with that many decimals (printf rounding).
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace arwk {

// One value for a template placeholder.
class FmtArg {
 public:
  FmtArg(std::string_view s) : v_(std::string(s)) {}
  FmtArg(const std::string& s) : v_(s) {}
  FmtArg(const char* s) : v_(std::string(s ? s : "")) {}
  FmtArg(bool b) : v_(std::string(b ? "true" : "false")) {}
  FmtArg(int v) : v_(static_cast<std::int64_t>(v)) {}
  FmtArg(long v) : v_(static_cast<std::int64_t>(v)) {}
  FmtArg(long long v) : v_(static_cast<std::int64_t>(v)) {}
  FmtArg(unsigned v) : v_(static_cast<std::uint64_t>(v)) {}
  FmtArg(unsigned long v) : v_(static_cast<std::uint64_t>(v)) {}
  FmtArg(unsigned long long v) : v_(static_cast<std::uint64_t>(v)) {}
  FmtArg(float v) : v_(static_cast<double>(v)) {}
  FmtArg(double v) : v_(v) {}

  // "{}": texts unchanged, integers in decimal, doubles in their shortest exact form.
  std::string plain() const;
  // "{:.N}": the number with N decimals; a text is inserted unchanged.
  std::string fixed(int decimals) const;

 private:
  std::variant<std::string, std::int64_t, std::uint64_t, double> v_;
};

// Fills the placeholders in order; a placeholder without an argument stays as written,
// surplus arguments are dropped. "{{" and "}}" give single braces.
std::string fmt_text(std::string_view pattern, std::initializer_list<FmtArg> args);

template <class... A>
std::string fmt(std::string_view pattern, const A&... args) {
  return fmt_text(pattern, {FmtArg(args)...});
}

// Shortest text that reads back to the same double, in plain decimal notation
// ("1", "0.5", "7.8125"); "NaN", "inf", "-inf" for the non-finite values.
std::string shortest_double(double v);

// printf's "%.Nf" (exact binary value, rounded); "NaN", "inf", "-inf" when not finite.
std::string fixed_double(double v, int decimals);

}  // namespace arwk
