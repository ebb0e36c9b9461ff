#include "ui/runtime/text_edit.h"

#include <algorithm>

#include "ui/runtime/text.h"

namespace arwk::ui {

namespace {
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
constexpr std::string_view kBullet = "\xE2\x97\x8F";  // ●

int clamp_pos(std::string_view s, int pos) { return std::clamp(pos, 0, static_cast<int>(s.size())); }

TextStyle style_of(const TextInputItem& input) {
  return {input.font_family.get(), input.font_size.get(), input.font_weight.get(), 0};
}

void set_caret(TextInputItem& input, int pos, bool extend) {
  input.cursor_position.set(pos);
  if (!extend) input.anchor_position.set(pos);
}

std::pair<int, int> selection(const TextInputItem& input) {
  const std::string t = input.text.get_untracked();
  const int a = clamp_pos(t, input.anchor_position.get_untracked());
  const int c = clamp_pos(t, input.cursor_position.get_untracked());
  return {std::min(a, c), std::max(a, c)};
}

void erase_range(TextInputItem& input, int from, int to) {
  std::string t = input.text.get_untracked();
  t.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  input.text.set(t);
  set_caret(input, from, false);
  input.edited.call();
}
}  // namespace

int utf8_prev(std::string_view s, int pos) {
  pos = clamp_pos(s, pos);
  if (pos == 0) return 0;
  --pos;
  while (pos > 0 && continuation(static_cast<unsigned char>(s[pos]))) --pos;
  return pos;
}

int utf8_next(std::string_view s, int pos) {
  pos = clamp_pos(s, pos);
  const int n = static_cast<int>(s.size());
  if (pos >= n) return n;
  ++pos;
  while (pos < n && continuation(static_cast<unsigned char>(s[pos]))) ++pos;
  return pos;
}

std::string display_text(const TextInputItem& input) {
  const std::string t = input.text.get();
  if (!input.password.get()) return t;
  std::string out;
  for (unsigned char c : t)
    if (!continuation(c)) out += kBullet;
  return out;
}

int display_offset(const TextInputItem& input, int pos) {
  if (!input.password.get_untracked()) return pos;
  const std::string t = input.text.get_untracked();
  int chars = 0;
  for (int i = 0; i < clamp_pos(t, pos); ++i)
    if (!continuation(static_cast<unsigned char>(t[i]))) ++chars;
  return chars * static_cast<int>(kBullet.size());
}

int text_offset_of_display(const TextInputItem& input, int display_pos) {
  if (!input.password.get_untracked()) return display_pos;
  const std::string t = input.text.get_untracked();
  int chars = display_pos / static_cast<int>(kBullet.size());
  int pos = 0;
  while (chars-- > 0 && pos < static_cast<int>(t.size())) pos = utf8_next(t, pos);
  return pos;
}

bool input_editable(const TextInputItem& input) {
  return input.enabled.get_untracked() && !input.read_only.get_untracked();
}

bool has_selection(const TextInputItem& input) {
  auto [a, b] = selection(input);
  return a != b;
}

std::string selected_text(const TextInputItem& input) {
  auto [a, b] = selection(input);
  return input.text.get_untracked().substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
}

void insert_text(TextInputItem& input, std::string_view text) {
  if (!input_editable(input)) return;
  std::string clean;
  for (char c : text)  // a single line: line breaks and other control bytes are dropped
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean += c;
  auto [a, b] = selection(input);
  if (clean.empty() && a == b) return;
  std::string t = input.text.get_untracked();
  t.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), clean);
  input.text.set(t);
  set_caret(input, a + static_cast<int>(clean.size()), false);
  input.edited.call();
}

void select_all(TextInputItem& input) {
  input.anchor_position.set(0);
  input.cursor_position.set(static_cast<int>(input.text.get_untracked().size()));
}

bool copy_selection(TextInputItem& input, Clipboard& clipboard) {
  if (input.password.get_untracked() || !has_selection(input)) return false;
  clipboard.set_text(selected_text(input));
  return true;
}

bool cut_selection(TextInputItem& input, Clipboard& clipboard) {
  if (!input_editable(input) || !copy_selection(input, clipboard)) return false;
  auto [a, b] = selection(input);
  erase_range(input, a, b);
  return true;
}

bool paste(TextInputItem& input, Clipboard& clipboard) {
  if (!input_editable(input)) return false;
  const std::string t = clipboard.text();
  if (t.empty()) return false;
  insert_text(input, t);
  return true;
}

bool text_input_key(TextInputItem& input, const KeyEvent& key, Clipboard& clipboard) {
  if (!input.enabled.get_untracked()) return false;
  const std::string text = input.text.get_untracked();
  const int cursor = clamp_pos(text, input.cursor_position.get_untracked());
  const bool shift = key.modifiers.shift;
  const std::string_view k = key.text;
  if (key.modifiers.control) {
    if (k == "a" || k == "A") return select_all(input), true;
    if (k == "c" || k == "C") return copy_selection(input, clipboard), true;
    if (k == "x" || k == "X") return cut_selection(input, clipboard), true;
    if (k == "v" || k == "V") return paste(input, clipboard), true;
  }
  if (k == keys::kReturn) {
    input.accepted.call();
    return true;
  }
  if (k == keys::kLeft || k == keys::kRight) {
    auto [a, b] = selection(input);
    int pos;
    if (!shift && a != b) {
      pos = k == keys::kLeft ? a : b;
    } else {
      pos = k == keys::kLeft ? utf8_prev(text, cursor) : utf8_next(text, cursor);
    }
    set_caret(input, pos, shift);
    return true;
  }
  if (k == keys::kHome || k == keys::kEnd) {
    set_caret(input, k == keys::kHome ? 0 : static_cast<int>(text.size()), shift);
    return true;
  }
  if (k == keys::kBackspace || k == keys::kDelete) {
    if (!input_editable(input)) return true;
    auto [a, b] = selection(input);
    if (a != b) {
      erase_range(input, a, b);
    } else if (k == keys::kBackspace && cursor > 0) {
      erase_range(input, utf8_prev(text, cursor), cursor);
    } else if (k == keys::kDelete && cursor < static_cast<int>(text.size())) {
      erase_range(input, cursor, utf8_next(text, cursor));
    }
    return true;
  }
  if (k == keys::kTab || k == keys::kBacktab || k == keys::kEscape || key.modifiers.control || key.modifiers.alt)
    return false;
  if (k.empty() || static_cast<unsigned char>(k[0]) < 0x20) return false;
  if (k.size() == 3 && static_cast<unsigned char>(k[0]) == 0xEF && static_cast<unsigned char>(k[1]) == 0x9C)
    return true;  // other navigation keys: taken, no effect
  insert_text(input, k);
  return true;
}

float x_of_offset(const TextInputItem& input, int pos) {
  const std::string shown = display_text(input);
  const int d = std::clamp(display_offset(input, pos), 0, static_cast<int>(shown.size()));
  if (d == 0) return 0;
  return text_measurer()->measure(style_of(input), std::string_view(shown).substr(0, d), -1, false).width;
}

int offset_at_x(const TextInputItem& input, float x) {
  const std::string t = input.text.get_untracked();
  int best = 0;
  float best_d = std::abs(x);
  for (int pos = utf8_next(t, 0); pos > 0;) {
    const float d = std::abs(x_of_offset(input, pos) - x);
    if (d < best_d) {
      best_d = d;
      best = pos;
    }
    if (pos >= static_cast<int>(t.size())) break;
    pos = utf8_next(t, pos);
  }
  return best;
}

}  // namespace arwk::ui
