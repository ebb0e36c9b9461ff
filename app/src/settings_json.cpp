/*
 * Converts between the settings record and its JSON text. Reading has two stages: StrictBuilder
 * turns parser events into a tree and notes repeated keys, then Reader copies the tree member by
 * member into a record that starts out as defaults. Absent keys thus keep their default, and the
 * first bad value rejects the whole text with a reason. Writing puts the members out in a fixed
 * order. A new setting has to be added to Settings, Reader::field, settings_keys and
 * settings_to_text together.
 */
#include "settings_json.h"

#include <limits>
#include <set>
#include <vector>

namespace arwk::settings {

using nlohmann::json;

namespace {

// Builds the document from parser events so that the number kinds stay as written
// (1280 vs 1280.0) and repeated keys are seen, which the plain parse hides.
struct StrictBuilder : nlohmann::json_sax<json> {
  json root;
  // The containers still open, outermost first, as pointers into root. They stay valid because a
  // container gets a new element only when its previous child is closed, so an array that moves
  // its elements moves no open one.
  std::vector<json*> stack;
  std::vector<std::string> keys_of;  // the key under which each open object sits
  // Set by key() and used by place() for the value that follows.
  std::string pending_key;
  std::vector<std::string> top_repeats;
  std::vector<std::string> calibration_repeats;
  std::string error;

  // Puts a value where the parser stands: as root, at the end of the open array, or under
  // pending_key. A repeated key overwrites the earlier value. The returned address lets
  // start_object and start_array push the new container.
  json* place(json v) {
    if (stack.empty()) {
      root = std::move(v);
      return &root;
    }
    json& parent = *stack.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    json& slot = parent[pending_key];
    slot = std::move(v);
    return &slot;
  }

  bool null() override { return place(nullptr), true; }
  bool boolean(bool v) override { return place(v), true; }
  bool number_integer(number_integer_t v) override { return place(v), true; }
  bool number_unsigned(number_unsigned_t v) override { return place(v), true; }
  bool number_float(number_float_t v, const string_t&) override { return place(v), true; }
  bool string(string_t& v) override { return place(v), true; }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    // The parent must be looked at before the push, which makes the new object the back of the
    // stack.
    std::string under = stack.empty() ? std::string("") : (stack.back()->is_object() ? pending_key : "[]");
    stack.push_back(place(json::object()));
    keys_of.push_back(stack.size() == 1 ? std::string("<top>") : under);
    return true;
  }
  bool key(string_t& k) override {
    json& obj = *stack.back();
    // Depth 1 is the top object; depth 2 with the name "calibration" is the object directly below
    // it, so a "calibration" nested deeper is not counted. Repeats are only noted here, and
    // settings_from_text decides which of them matter.
    if (obj.contains(k)) {
      if (stack.size() == 1) top_repeats.push_back(k);
      if (stack.size() == 2 && keys_of.back() == "calibration") calibration_repeats.push_back(k);
    }
    pending_key = k;
    return true;
  }
  bool end_object() override {
    stack.pop_back();
    keys_of.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    stack.push_back(place(json::array()));
    keys_of.push_back("[]");
    return true;
  }
  bool end_array() override {
    stack.pop_back();
    keys_of.pop_back();
    return true;
  }
  // Returning false stops the parser; the text kept here becomes the reason given to the caller.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    error = "not JSON at byte " + std::to_string(position) + " (" + ex.what() + ")";
    return false;
  }
};

// Copies values out of the tree with checks; a method that rejects a value returns false and
// leaves the cause in reason.
struct Reader {
  std::string reason;

  bool fail(const std::string& why) {
    // The first reason stays; the false result lets callers report and return in one statement.
    if (reason.empty()) reason = why;
    return false;
  }

  template <class T>
  bool integer(const json& v, const char* key, T& out) {
    // Asked first because is_number_integer() is true for unsigned values too. The parser delivers
    // non-negative integers as unsigned: a width of 4294967296 exceeds the 32-bit limit 4294967295
    // and is out of range, while 1280.0 is a float and falls through to "is not an integer".
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return fail(std::string("\"") + key + "\" out of range");
      out = static_cast<T>(u);
      return true;
    }
    if (v.is_number_integer()) {
      const auto s = v.get<std::int64_t>();
      // Negative values from the parser come here: -1 fits camera_index but is out of range for
      // width.
      if constexpr (std::is_unsigned_v<T>) {
        if (s < 0) return fail(std::string("\"") + key + "\" out of range");
        if (static_cast<std::uint64_t>(s) > std::numeric_limits<T>::max())
          return fail(std::string("\"") + key + "\" out of range");
      } else {
        if (s < std::numeric_limits<T>::min() || s > std::numeric_limits<T>::max())
          return fail(std::string("\"") + key + "\" out of range");
      }
      out = static_cast<T>(s);
      return true;
    }
    return fail(std::string("\"") + key + "\" is not an integer");
  }

  template <class T>
  bool opt_integer(const json& v, const char* key, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    // Read into a local, so out stays unchanged when the value is rejected.
    T t{};
    if (!integer(v, key, t)) return false;
    out = t;
    return true;
  }

  bool number(const json& v, const char* key, double& out) {
    // Whole numbers pass too: 240 is read as 240.0.
    if (!v.is_number()) return fail(std::string("\"") + key + "\" is not a number");
    out = v.get<double>();
    return true;
  }
  bool text(const json& v, const char* key, std::string& out) {
    if (!v.is_string()) return fail(std::string("\"") + key + "\" is not a string");
    out = v.get<std::string>();
    return true;
  }
  bool flag(const json& v, const char* key, bool& out) {
    if (!v.is_boolean()) return fail(std::string("\"") + key + "\" is not true or false");
    out = v.get<bool>();
    return true;
  }

  bool calibration(const json& v, std::optional<Calibration>& out) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    if (!v.is_object()) return fail("\"calibration\" is not an object");
    // Filled apart and moved to out at the end, so a bad member leaves out unchanged. The four
    // keys below must exist; the others keep the defaults of Calibration, such as a digital_zoom
    // of 1.0.
    Calibration c;
    for (const char* required : {"board_to_image", "width", "height", "saved_ms"}) {
      if (!v.contains(required)) return fail(std::string("\"calibration\" without \"") + required + "\"");
    }
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& k = it.key();
      const json& x = it.value();
      bool ok = true;
      if (k == "board_to_image") {
        c.board_to_image = x;
      } else if (k == "width") {
        ok = integer(x, "calibration.width", c.width);
      } else if (k == "height") {
        ok = integer(x, "calibration.height", c.height);
      } else if (k == "saved_ms") {
        ok = integer(x, "calibration.saved_ms", c.saved_ms);
      } else if (k == "zoom") {
        ok = opt_integer(x, "calibration.zoom", c.zoom);
      } else if (k == "camera") {
        ok = text(x, "calibration.camera", c.camera);
      } else if (k == "digital_zoom") {
        ok = number(x, "calibration.digital_zoom", c.digital_zoom);
      } else if (k == "lens") {
        // null is accepted and stored as null; settings_to_text then leaves the key out.
        if (!x.is_null() && !x.is_object()) return fail("\"calibration.lens\" is not an object");
        c.lens = x;
      }
      if (!ok) return false;
    }
    out = std::move(c);
    return true;
  }

  bool field(const std::string& k, const json& x, Settings& s) {
    if (k == "hardware_id") return text(x, "hardware_id", s.hardware_id);
    if (k == "username") return text(x, "username", s.username);
    if (k == "camera_name") return text(x, "camera_name", s.camera_name);
    if (k == "camera_index") return integer(x, "camera_index", s.camera_index);
    if (k == "width") return integer(x, "width", s.width);
    if (k == "height") return integer(x, "height", s.height);
    if (k == "rotation") return integer(x, "rotation", s.rotation);
    if (k == "zoom") return opt_integer(x, "zoom", s.zoom);
    if (k == "focus") return opt_integer(x, "focus", s.focus);
    if (k == "digital_zoom") return number(x, "digital_zoom", s.digital_zoom);
    if (k == "exposure") return opt_integer(x, "exposure", s.exposure);
    if (k == "denoise") return integer(x, "denoise", s.denoise);
    if (k == "powerline") return integer(x, "powerline", s.powerline);
    if (k == "calibration") return calibration(x, s.calibration);
    if (k == "setup_check") {
      // JSON of any shape is kept as it came; null clears the value and is written back as null.
      if (x.is_null()) s.setup_check.reset();
      else s.setup_check = x;
      return true;
    }
    if (k == "diagnostics_consent") {
      // null clears the value, which keeps "not set" distinct from false.
      if (x.is_null()) {
        s.diagnostics_consent.reset();
        return true;
      }
      bool b = false;
      if (!flag(x, "diagnostics_consent", b)) return false;
      s.diagnostics_consent = b;
      return true;
    }
    if (k == "diagnostics_upload") return flag(x, "diagnostics_upload", s.diagnostics_upload);
    if (k == "miss_radius_mm") return number(x, "miss_radius_mm", s.miss_radius_mm);
    if (k == "shaft_min_mm") return number(x, "shaft_min_mm", s.shaft_min_mm);
    if (k == "miss_requires_strong") return flag(x, "miss_requires_strong", s.miss_requires_strong);
    return true;  // unknown keys are skipped
  }
};

// The keys handled by Reader::field, used to pick out the repeats that matter. A key missing here
// could be repeated unnoticed, and its last value would win.
const std::set<std::string>& settings_keys() {
  static const std::set<std::string> k = {
      "hardware_id", "username",       "camera_name",          "camera_index",       "width",
      "height",      "rotation",       "zoom",                 "focus",              "digital_zoom",
      "exposure",    "denoise",        "powerline",            "calibration",        "setup_check",
      "diagnostics_consent", "diagnostics_upload", "miss_radius_mm", "shaft_min_mm", "miss_requires_strong"};
  return k;
}

// The same for the keys read by Reader::calibration.
const std::set<std::string>& calibration_keys() {
  static const std::set<std::string> k = {"board_to_image", "width", "height", "saved_ms",
                                          "zoom",           "camera", "digital_zoom", "lens"};
  return k;
}

json opt_int(const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

std::optional<Settings> settings_from_text(std::string_view text, std::string* reason) {
  auto why = [&](std::string r) -> std::optional<Settings> {
    if (reason) *reason = std::move(r);
    return std::nullopt;
  };
  StrictBuilder b;
  // The last argument makes text after the document an error.
  const bool parsed = json::sax_parse(text.begin(), text.end(), &b, json::input_format_t::json, true);
  if (!parsed) return why(b.error.empty() ? std::string("not JSON") : b.error);
  if (!b.root.is_object()) return why("not a JSON object");
  // Repeats of unknown keys are let through, as their values are skipped anyway.
  for (const auto& k : b.top_repeats)
    if (settings_keys().count(k)) return why("key \"" + k + "\" repeated");
  for (const auto& k : b.calibration_repeats)
    if (calibration_keys().count(k)) return why("key \"calibration." + k + "\" repeated");

  // A text without "hardware_id" thus gets a newly made one.
  Settings s = default_settings();
  Reader r;
  for (auto it = b.root.begin(); it != b.root.end(); ++it) {
    if (!r.field(it.key(), it.value(), s)) return why(r.reason);
  }
  return s;
}

std::string settings_to_text(const Settings& s) {
  // ordered_json writes keys in the order of insertion; plain json would sort them by name.
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["hardware_id"] = s.hardware_id;
  o["username"] = s.username;
  o["camera_name"] = s.camera_name;
  o["camera_index"] = s.camera_index;
  o["width"] = s.width;
  o["height"] = s.height;
  o["rotation"] = s.rotation;
  // Empty optionals are written as null, which opt_integer reads back as empty.
  o["zoom"] = opt_int(s.zoom);
  o["focus"] = opt_int(s.focus);
  o["digital_zoom"] = s.digital_zoom;
  o["exposure"] = opt_int(s.exposure);
  o["denoise"] = s.denoise;
  o["powerline"] = s.powerline;
  if (s.calibration) {
    const Calibration& c = *s.calibration;
    nlohmann::ordered_json co = nlohmann::ordered_json::object();
    co["board_to_image"] = c.board_to_image;
    co["width"] = c.width;
    co["height"] = c.height;
    co["saved_ms"] = c.saved_ms;
    co["zoom"] = opt_int(c.zoom);
    co["camera"] = c.camera;
    co["digital_zoom"] = c.digital_zoom;
    if (c.lens.is_object()) co["lens"] = c.lens;
    o["calibration"] = std::move(co);
  } else {
    o["calibration"] = nullptr;
  }
  o["setup_check"] = s.setup_check ? nlohmann::ordered_json(*s.setup_check) : nlohmann::ordered_json(nullptr);
  o["diagnostics_consent"] = s.diagnostics_consent ? json(*s.diagnostics_consent) : json(nullptr);
  o["diagnostics_upload"] = s.diagnostics_upload;
  o["miss_radius_mm"] = s.miss_radius_mm;
  o["shaft_min_mm"] = s.shaft_min_mm;
  o["miss_requires_strong"] = s.miss_requires_strong;
  // Indents by two spaces. Bytes that are not valid UTF-8 are replaced by U+FFFD; the default
  // handler would throw.
  return o.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace arwk::settings
