// The report record that describes a session, and the session recording.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app_version.h"
#include "controller.h"
#include "core_api.h"
#include "core_calls.h"
#include "data_dir.h"
#include "text_format.h"
#include "unicode_text.h"

namespace arwk::controller {

namespace {

// HOME wins over the account database. Trailing slashes are cut, so that "/home/u/" also matches a
// path that ends in "/home/u".
std::string home_folder() {
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) home = h;
  else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // The empty result makes hide_home return its text unchanged; a home of "/" would otherwise
  // match separators inside unrelated paths.
  return home == "/" ? std::string() : home;
}

// Rewrites string values in place at any depth; the keys of objects stay as they are.
void hide_home_in(nlohmann::json& v) {
  if (v.is_string()) v = hide_home(v.get<std::string>());
  else if (v.is_array() || v.is_object())
    for (auto& e : v) hide_home_in(e);
}

}  // namespace

// With the home folder "/home/u", "/home/u/app.log" becomes "~/app.log", while "/home/u2/app.log"
// stays, because a "2" follows the match.
std::string hide_home(std::string text) {
  const std::string home = home_folder();
  if (home.empty()) return text;
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(home, pos);
    if (hit == std::string::npos) break;
    const size_t end = hit + home.size();
    // Only the whole folder: followed by a separator, the end or a character that ends a path.
    const bool whole = end == text.size() || text[end] == '/' || text[end] == ' ' || text[end] == '"' ||
                       text[end] == '\'' || text[end] == ')' || text[end] == '\n';
    out.append(text, pos, hit - pos);
    out += whole ? "~" : home;
    pos = end;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

// Splits into views of text and joins the last max_lines of them with "\n". A final line break
// adds no empty line, and "\r" is dropped only in front of "\n": "a\r\nb\n" gives "a\nb".
std::string log_tail(const std::string& text, size_t max_lines) {
  std::vector<std::string_view> lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  std::string out;
  // The comparison comes first because the unsigned subtraction would wrap for a log shorter than
  // max_lines.
  const size_t first = lines.size() > max_lines ? lines.size() - max_lines : 0;
  for (size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += '\n';
    out.append(lines[i]);
  }
  return out;
}

// Only builds the path and creates nothing. Without a documents folder it becomes relative to the
// working directory.
std::filesystem::path recording_folder(const std::string& stamp) {
  std::filesystem::path docs = settings::documents_dir();
  if (docs.empty()) docs = std::filesystem::path(".") / "Documents";
  return docs / "Arrowmark Brisk" / "recordings" / stamp;
}

nlohmann::json Controller::build_report() const {
  nlohmann::json r = nlohmann::json::object();
  r["format"] = "arrowmark-brisk-report-v1";
  r["app_version"] = app::kAppVersion;
  r["session"] = reports.run_id();
  r["board"] = settings.hardware_id;
  r["engine"] = core::parse_core_reply(core::api().info());
  r["camera"] = camera_info;
  r["camera_name"] = camera_display_name();
  std::string log;
  {
    std::ifstream in(settings::app_data_dir() / "app.log", std::ios::binary);
    // A log that cannot be opened is no error; app_log is then an empty string.
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      log = ss.str();
    }
  }
  // A log with invalid UTF-8 is left out as a whole, since nlohmann's dump throws on such strings
  // by default.
  r["app_log"] = is_valid_utf8(log) ? log_tail(log, 300) : "";
  if (settings.calibration)
    r["calibration"] = {{"board_to_image", settings.calibration->board_to_image},
                        {"width", settings.calibration->width},
                        {"height", settings.calibration->height}};
  else
    r["calibration"] = nullptr;
  r["detection"] = {{"miss_radius_mm", settings.miss_radius_mm},
                    {"shaft_min_mm", settings.shaft_min_mm},
                    {"miss_requires_strong", settings.miss_requires_strong}};
  // The log and the camera's paths name the home folder (the account name): not beyond
  // what the consent covers.
  hide_home_in(r);
  // New fields must be set before the hide_home_in call above, or they would keep the home
  // folder's path.
  return r;
}

// Starting sets recording only after the core has answered ok, so a failed start leaves it as it
// was. Switching off without a running recording sends no command.
void Controller::set_recording(bool on) {
  if (on) {
    const auto folder = recording_folder(reports::local_timestamps().first);
    nlohmann::json session = build_report();
    session["note"] = "Aufnahme mit leerem Board beginnen; phone_replay recording <Ordner> spielt sie nach.";
    const nlohmann::json reply =
        core::camera(core, {{"op", "record_start"}, {"folder", folder.string()}, {"session", session}, {"fps", 30}});
    // The default is a null value, so a missing "ok" or one of another type compares unequal to
    // true and counts as failure.
    if (reply.is_object() && reply.value("ok", nlohmann::json()) == true) {
      recording = folder;
      view_.settings_notice = fmt("Aufnahme läuft: {}", folder.string());
    } else {
      const auto e = reply.is_object() ? reply.value("error", nlohmann::json()) : nlohmann::json();
      view_.settings_notice = fmt("Aufnahme nicht möglich: {}", e.is_string() ? e.get<std::string>() : "?");
    }
  } else if (recording) {
    const auto folder = *recording;
    // The folder was copied out first because reset destroys it. recording is cleared before the
    // reply is known, so it stays off even when the stop fails; the failure then also goes to the
    // alert status.
    recording.reset();
    const nlohmann::json reply = core::camera(core, {{"op", "record_stop"}});
    if (reply.is_object() && reply.value("ok", nlohmann::json()) == true) {
      view_.settings_notice = fmt("Aufnahme gespeichert: {}", folder.string());
    } else {
      const auto e = reply.is_object() ? reply.value("error", nlohmann::json()) : nlohmann::json();
      view_.settings_notice = fmt("Aufnahme nicht gespeichert: {}", e.is_string() ? e.get<std::string>() : "?");
      set_alert_status(view_.settings_notice);
    }
  }
  // Reached on every path, so the revision also rises when a start failed and recording did not
  // change.
  view_.switches_revision += 1;
}

}  // namespace arwk::controller
