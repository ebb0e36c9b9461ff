/*
 * Turns the events of a round into a step log and a German HTML page. round_row picks the shown
 * values out of an event object and keeps them as JSON; html_step_row later decides how they are
 * displayed, so odd or missing values become empty cells or a latency of 0 instead of errors.
 * write_round_index builds the page from the collected rows through round_index_html and hands it
 * to write_file_atomic after the log text.
 */
#include "round_report.h"

#include <cfenv>
#include <cmath>
#include <cstdio>

#include "report_files.h"
#include "report_writer.h"

namespace arwk::reports {

using nlohmann::json;

namespace {

// The member at the end of the path, or null when a step is missing.
json member_at(const json& value, std::initializer_list<const char*> path) {
  // Walks by pointer, so only the member at the end is copied. A step into something that is not
  // an object, such as a "result" of null, ends in null instead of an exception.
  const json* at = &value;
  for (const char* key : path) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return *at;
}

// Only JSON strings are shown; anything else is an empty cell.
std::string cell(const json& value) { return value.is_string() ? html_escape(value.get<std::string>()) : std::string(); }

}  // namespace

RoundRow round_row(const std::string& name, const json& object, const std::string& time, bool image) {
  RoundRow row;
  row.name = name;
  row.time = time;
  row.latency_ms = member_at(object, {"latency_ms"});
  row.status = member_at(object, {"result", "status"});
  row.reason = member_at(object, {"result", "reason"});
  row.field = member_at(object, {"result", "entry", "field", "selected_field"});
  row.method = member_at(object, {"result", "entry", "method"});
  row.image = image;
  return row;
}

// One pass over the bytes, so the ampersand of an inserted entity is not escaped a second time;
// the bytes of multi-byte UTF-8 characters pass through unchanged.
std::string html_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string latency_text(const json& latency_ms) {
  double value = latency_ms.is_number() ? latency_ms.get<double>() : 0.0;
  if (!std::isfinite(value)) value = 0.0;
  // Rounds half to even whatever the thread's rounding mode; + 0.0 turns -0 into 0.
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  // 2.5 becomes 2 and 3.5 becomes 4; -0.4 becomes -0 and then 0, which would otherwise print as
  // "-0".
  double rounded = std::nearbyint(value) + 0.0;
  std::fesetround(mode);
  // The largest finite double prints as 309 digits with %.0f, so sign and terminator still fit.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", rounded);
  return buffer;
}

// Each row yields seven cells, matching the seven headings in round_index_html; a new column needs
// both changed. Without an image the last cell stays, empty, so the columns keep their places.
std::string html_step_row(const std::vector<RoundRow>& rows) {
  std::string out;
  for (const RoundRow& row : rows) {
    out += "<tr><td>" + html_escape(row.name) + "</td><td>" + html_escape(row.time) + "</td><td><b>" +
           cell(row.status) + "</b><br>" + cell(row.reason) + "</td><td>" + cell(row.field) + "<br>" +
           cell(row.method) + "</td><td>" + latency_text(row.latency_ms) + " ms</td><td><a href=\"" + row.name +
           ".json\">json</a></td><td>";
    if (row.image) out += "<a href=\"" + row.name + ".jpg\"><img src=\"" + row.name + ".jpg\" loading=\"lazy\"></a>";
    out += "</td></tr>\n";
  }
  return out;
}

std::string round_index_html(const std::string& run_title, const std::string& round_id, const RoundLog& round) {
  const std::string title = html_escape(run_title);
  const std::string folder = "round-" + round_id;
  std::string page;
  page += "<!doctype html><html lang=\"de\"><meta charset=\"utf-8\"><title>" + title + " · " + folder + "</title>\n";
  page +=
      "<style>body{font:14px system-ui;background:#111;color:#eee;margin:16px}table{border-collapse:collapse}"
      "td{border-top:1px solid #333;padding:6px;vertical-align:top}img{max-width:420px}a{color:#7cf}</style>\n";
  page += "<h2>" + title + " · Runde " + round_id + "</h2><p><a href=\"steps.jsonl\">alle Schritte</a></p>\n";
  page +=
      "<table><tr><th>Ereignis</th><th>Zeit</th><th>Status</th><th>Feld</th><th>Bild→Ergebnis</th><th></th>"
      "<th>Bild</th></tr>\n";
  page += html_step_row(round.rows);
  page += "</table></html>";
  return page;
}

void write_round_index(const std::filesystem::path& run_folder, const std::string& run_title,
                       const std::string& round_id, const RoundLog& round) {
  const std::string folder = "round-" + round_id;
  write_file_atomic(run_folder, folder + "/steps.jsonl", round.steps);
  write_file_atomic(run_folder, folder + "/index.html", round_index_html(run_title, round_id, round));
}

}  // namespace arwk::reports
