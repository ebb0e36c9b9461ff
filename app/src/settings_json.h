#pragma once
// The text form of "settings.json": a strict reader and the pretty writer.
#include <optional>
#include <string>
#include <string_view>

#include "settings.h"

namespace arwk::settings {

// The record, or none with the reason in *reason: the whole text must be one object;
// each known key of its type and range, at most once; unknown keys are skipped.
std::optional<Settings> settings_from_text(std::string_view text, std::string* reason = nullptr);

// The record in its written form: every key in declared order, two-space indents, no
// line break after the closing brace.
std::string settings_to_text(const Settings& settings);

}  // namespace arwk::settings
