#pragma once
// Editing of a single-line text input: UTF-8 caret moves, selection, insertion,
// deletion and the clipboard commands. The window delivers keys and text to it.
#include <string>
#include <string_view>

#include "ui/runtime/items.h"
#include "ui/runtime/keys.h"

namespace arwk::ui {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void set_text(const std::string& text) = 0;
  virtual std::string text() = 0;
};

// Byte offset of the code point boundary before / after `pos` (clamped to the text).
int utf8_prev(std::string_view s, int pos);
int utf8_next(std::string_view s, int pos);
// The text as shown: one bullet per code point for a password input.
std::string display_text(const TextInputItem& input);
// Byte offset in the shown text for an offset in the real text (and back).
int display_offset(const TextInputItem& input, int pos);
int text_offset_of_display(const TextInputItem& input, int display_pos);

// Whether the input takes typing now (enabled and not read-only).
bool input_editable(const TextInputItem& input);
bool has_selection(const TextInputItem& input);
std::string selected_text(const TextInputItem& input);

// Replaces the selection with `text` (typed or pasted); raises edited.
void insert_text(TextInputItem& input, std::string_view text);
void select_all(TextInputItem& input);
// Copy and cut are refused for password inputs, so the password never reaches the clipboard.
bool copy_selection(TextInputItem& input, Clipboard& clipboard);
bool cut_selection(TextInputItem& input, Clipboard& clipboard);
bool paste(TextInputItem& input, Clipboard& clipboard);

// A key press for the focused input; answers whether it was taken.
bool text_input_key(TextInputItem& input, const KeyEvent& key, Clipboard& clipboard);

// Caret placement from a pointer x relative to the input's left edge.
int offset_at_x(const TextInputItem& input, float x);
float x_of_offset(const TextInputItem& input, int pos);

}  // namespace arwk::ui
