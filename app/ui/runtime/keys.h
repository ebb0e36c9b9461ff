#pragma once
// Key events: printable keys carry their UTF-8 text, other keys one of these codes.
#include <string>
#include <string_view>

namespace arwk::ui {

namespace keys {
inline constexpr std::string_view kBackspace = "\x08";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kBacktab = "\x19";
inline constexpr std::string_view kReturn = "\n";
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kDelete = "\x7f";
inline constexpr std::string_view kUp = "\xEF\x9C\x80";     // U+F700
inline constexpr std::string_view kDown = "\xEF\x9C\x81";   // U+F701
inline constexpr std::string_view kLeft = "\xEF\x9C\x82";   // U+F702
inline constexpr std::string_view kRight = "\xEF\x9C\x83";  // U+F703
inline constexpr std::string_view kHome = "\xEF\x9C\xA9";   // U+F729
inline constexpr std::string_view kEnd = "\xEF\x9C\xAB";    // U+F72B
inline constexpr std::string_view kPageUp = "\xEF\x9C\xAC";
inline constexpr std::string_view kPageDown = "\xEF\x9C\xAD";
}  // namespace keys

struct KeyModifiers {
  bool shift = false, control = false, alt = false;
};

struct KeyEvent {
  std::string text;
  KeyModifiers modifiers;
  bool repeat = false;
};

}  // namespace arwk::ui
