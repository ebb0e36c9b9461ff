#pragma once
// Round report files: the step log "steps.jsonl", one JSON (and JPEG) file per event, and
// the German HTML index of a round, all in the run folder below "round-<round id>/".
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace arwk::reports {

struct RoundRow {
  std::string name;
  std::string time;          // "HH:MM:SS.mmm" when the thread handled the event
  nlohmann::json latency_ms;  // the event's value, as it came
  nlohmann::json status;
  nlohmann::json reason;
  nlohmann::json field;
  nlohmann::json method;
  bool image = false;
};

struct RoundLog {
  std::string steps;  // each line followed by "\n"
  std::vector<RoundRow> rows;
  bool changed = false;
};

using OpenRounds = std::map<std::string, RoundLog>;

// The row of an event object ("latency_ms", "result" → "status", "reason", "entry" →
// "field" → "selected_field", "entry" → "method"); a missing member gives null.
RoundRow round_row(const std::string& name, const nlohmann::json& object, const std::string& time, bool image);

// & → &amp; first, then < → &lt;, > → &gt;, " → &quot;.
std::string html_escape(const std::string& text);

// The HTML rows, concatenated, each ending in "\n".
std::string html_step_row(const std::vector<RoundRow>& rows);

// The whole index page of a round.
std::string round_index_html(const std::string& run_title, const std::string& round_id, const RoundLog& round);

// Writes round-<id>/steps.jsonl and round-<id>/index.html, each whole.
void write_round_index(const std::filesystem::path& run_folder, const std::string& run_title,
                       const std::string& round_id, const RoundLog& round);

// The latency as shown: rounded half to even, no decimals; 0 for anything not a number.
std::string latency_text(const nlohmann::json& latency_ms);

}  // namespace arwk::reports
