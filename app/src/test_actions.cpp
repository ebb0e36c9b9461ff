/*
 * Turns the value of --test-actions into timed items and carries single items out on a controller.
 * Parsing splits at semicolons, then at the first colon into a time and an action text; that text
 * is kept unchecked and is interpreted only when it is performed. The two hold forms, "wait=" and
 * "frames=", have their own parsers, and perform_test_action does nothing for them, so a caller
 * has to try those parsers itself.
 */
#include "test_actions.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "saturating.h"
#include "unicode_text.h"

namespace arwk::app {

namespace {

// An optional sign, then what from_chars reads in full.
std::string_view drop_plus(std::string_view s, bool& ok) {
  ok = true;
  // from_chars takes a minus but no plus, so one plus is removed here. A second sign is refused,
  // since "+-5" would otherwise read as -5.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) ok = false;
  }
  if (s.empty()) ok = false;
  return s;
}

template <class F>
std::optional<F> parse_float(std::string_view s) {
  bool ok = false;
  s = drop_plus(s, ok);
  if (!ok) return std::nullopt;
  F v{};
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // Trailing text fails the parse: "1.5x" stops at the x, short of the end. A value out of range,
  // such as "1e999", gives none as well.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::int32_t> parse_i32(std::string_view s) {
  bool ok = false;
  s = drop_plus(s, ok);
  if (!ok) return std::nullopt;
  std::int32_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty parts are kept: "a;;b" gives three parts and an empty text gives one, so the result has at
// least one element.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return parts;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

std::vector<TestAction> parse_test_actions(const std::vector<std::string>& args) {
  std::vector<TestAction> list;
  size_t i = 0;
  while (i < args.size() && args[i] != "--test-actions") ++i;
  // Covers both a missing flag, where i equals args.size(), and a flag that is the last argument
  // and has no value.
  if (i + 1 >= args.size()) return list;
  for (std::string_view item : split(args[i + 1], ';')) {
    size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view time = trim_unicode(item.substr(0, colon));
    std::string_view action = trim_unicode(item.substr(colon + 1));
    auto t = parse_float<double>(time);
    // from_chars reads "inf" and "nan" as numbers, so the parse alone does not guarantee a usable
    // time.
    if (!t || !std::isfinite(*t)) continue;
    list.push_back({*t, std::string(action)});
  }
  return list;
}

std::optional<TestWait> parse_test_wait(std::string_view a) {
  if (!starts_with(a, "wait=")) return std::nullopt;
  std::string_view rest = a.substr(5);
  TestWait w;
  const size_t comma = rest.find(',');
  // Without a comma, npos as the length takes the whole rest: "wait=X" gives the phase X and keeps
  // the default limit.
  w.phase = std::string(rest.substr(0, comma));
  if (comma != std::string_view::npos) {
    auto s = parse_float<double>(rest.substr(comma + 1));
    // A malformed, negative or non-finite limit leaves the default in place; the wait itself still
    // counts.
    if (s && std::isfinite(*s) && *s >= 0) w.max_s = *s;
  }
  return w;
}

std::optional<TestFrameWait> parse_test_frame_wait(std::string_view a) {
  if (!starts_with(a, "frames=")) return std::nullopt;
  std::string_view rest = a.substr(7);
  const size_t comma = rest.find(',');
  const std::string_view count = rest.substr(0, comma);
  TestFrameWait w;
  // The count is unsigned and does not pass through drop_plus, so "+5" and "-5" are both refused,
  // as is a number too large for 64 bits.
  const auto r = std::from_chars(count.data(), count.data() + count.size(), w.frames);
  if (count.empty() || r.ec != std::errc() || r.ptr != count.data() + count.size()) return std::nullopt;
  if (comma != std::string_view::npos) {
    auto s = parse_float<double>(rest.substr(comma + 1));
    if (s && std::isfinite(*s) && *s >= 0) w.max_s = *s;
  }
  return w;
}

void perform_test_action(std::string_view a, WorkerController& c) {
  if (a == "stop") return c.handle_ui_command(cmd::StopDetection{});
  if (a == "start") return c.handle_ui_command(cmd::StartDetection{});
  if (a == "calibrate") return c.handle_ui_command(cmd::StartCalibration{});
  if (a == "accept") return c.handle_ui_command(cmd::AcceptCalibration{});
  if (a == "manual") return c.handle_ui_command(cmd::StartManualCalibration{});
  if (a == "maccept") return c.handle_ui_command(cmd::AcceptManualCalibration{});
  if (a == "board") return c.handle_ui_command(cmd::PageChanged{1, true});
  if (a == "close") return c.request_quit();
  if (a == "record=on") return c.handle_ui_command(cmd::SetRecording{true});
  if (a == "record=off") return c.handle_ui_command(cmd::SetRecording{false});
  if (starts_with(a, "click=")) {
    std::string_view rest = a.substr(6);
    size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return;
    auto x = parse_float<float>(rest.substr(0, comma));
    auto y = parse_float<float>(rest.substr(comma + 1));
    // Both coordinates must parse, or no click is sent. The text after the first comma is read as
    // one number, so "1,2,3" does nothing.
    if (x && y) c.handle_ui_command(cmd::ImageClicked{*x, *y});
    return;
  }
  if (starts_with(a, "dzoom=")) {
    if (auto v = parse_float<float>(a.substr(6))) c.handle_ui_command(cmd::SetDigitalZoom{*v});
    return;
  }
  if (starts_with(a, "mmove=")) {
    std::vector<float> nums;
    for (auto part : split(a.substr(6), ','))
      if (auto v = parse_float<float>(part)) nums.push_back(*v);
    if (nums.size() != 3) return;
    c.handle_ui_command(cmd::PlaceManualPoint{saturate_cast<std::uint64_t>(nums[0]), nums[1], nums[2]});
    return;
  }
  if (starts_with(a, "page=")) {
    if (auto n = parse_i32(a.substr(5))) {
      ViewState& v = c.view();
      // The serial rises with each request, so asking for the same page twice still changes the
      // view state.
      v.page_request_serial += 1;
      v.requested_page = *n;
    }
    return;
  }
  if (starts_with(a, "shot=")) {
    ViewState& v = c.view();
    v.screenshot_path = std::string(a.substr(5));
    // As with pages, the serial tells a second shot to the same path from the first.
    v.screenshot_serial += 1;
    return;
  }
}

}  // namespace arwk::app
