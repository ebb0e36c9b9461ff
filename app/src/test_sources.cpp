/*
 * Builds the JSON description of a test source from the command line: a folder of images or a
 * video file, with optional hold, stall and rate values. For a folder, the .jpg files are gathered
 * recursively, sorted, and split so that the first calibration image comes ahead of the others. A
 * folder takes precedence over a video, and without either there is no source, whatever the other
 * flags say. test_image_list makes a narrower list from paths that the caller has already sorted.
 */
#include "test_sources.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "unicode_text.h"

namespace arwk::controller {

namespace {

// The first argument equal to flag decides; its value is the next argument, if any.
std::optional<std::string> value_after(const std::vector<std::string>& args, const char* flag) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != flag) continue;
    // The next argument is taken even when it looks like a flag: "--hold --test-fps" gives
    // "--test-fps" as the value of --hold.
    if (i + 1 < args.size()) return args[i + 1];
    return std::nullopt;
  }
  return std::nullopt;
}

// Only a is folded to lower case, so b has to be passed in lower case.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

// Checks the grammar by hand, then lets from_chars compute the unsigned body and puts the sign
// back last. For "-1.5e3" the body "1.5e3" gives 1500, and the result is -1500.
std::optional<double> parse_float_arg(std::string_view s) {
  // A decimal number with optional sign, fraction and exponent, or inf, infinity or nan;
  // no blanks, no hexadecimal, no "nan(...)".
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (ascii_iequal(body, "inf") || ascii_iequal(body, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (ascii_iequal(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  size_t i = 0, digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass, while "." and a
  // second sign, as in "+-5", fail.
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < body.size() && body[j] >= '0' && body[j] <= '9') ++j, ++exp_digits;
    // An exponent mark needs a digit after it: "1e" and "1e+" give none.
    if (exp_digits == 0) return std::nullopt;
    i = j;
  }
  if (i != body.size()) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  // from_chars leaves v unmodified in this case, so the result has to be set here: "1e999" becomes
  // infinity and "1e-999" becomes zero.
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the range: the nearest infinity or zero, as a C library parse gives.
    v = body.find_first_of("eE") != std::string_view::npos && body[body.find_first_of("eE") + 1] == '-' ? 0.0
                                                                                                      : std::numeric_limits<double>::infinity();
  } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

// An error ends the listing of the folder concerned without a report and keeps what was added
// before. The order of a directory listing is unspecified, so callers that need an order must
// sort.
void collect_test_images(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) return;
    std::error_code e2;
    if (it->is_directory(e2)) {
      collect_test_images(it->path(), out);
      continue;
    }
    // The comparison is case-sensitive: "a.JPG" is left out.
    if (it->path().extension() == ".jpg") out.push_back(it->path());
  }
}


std::pair<std::vector<std::filesystem::path>, std::vector<std::filesystem::path>> partition_test_images(
    const std::vector<std::filesystem::path>& paths) {
  std::pair<std::vector<std::filesystem::path>, std::vector<std::filesystem::path>> out;
  for (const auto& p : paths) {
    // The whole path is searched, so a folder named "calibration" puts every file below it in the
    // first group.
    if (utf8_lossy(p.string()).find("calibration") != std::string::npos) out.first.push_back(p);
    else out.second.push_back(p);
  }
  return out;
}

std::vector<std::string> test_image_list(const std::vector<std::filesystem::path>& sorted_paths) {
  auto [calibration, others] = partition_test_images(sorted_paths);
  std::vector<std::string> list;
  // The other calibration images are left out, even when their paths contain "event-".
  if (!calibration.empty()) list.push_back(utf8_lossy(calibration.front().string()));
  for (const auto& p : others) {
    std::string s = utf8_lossy(p.string());
    if (s.find("event-") != std::string::npos) list.push_back(std::move(s));
  }
  return list;
}

std::optional<nlohmann::json> parse_test_sources(const std::vector<std::string>& args, bool dev_options) {
  // JSON has no infinity or NaN, so a missing or non-finite number becomes null.
  auto number = [](const std::optional<double>& v) { return v && std::isfinite(*v) ? nlohmann::json(*v) : nlohmann::json(); };
  nlohmann::json src = nlohmann::json::object();
  if (auto dir = value_after(args, "--test-images")) {
    std::vector<std::filesystem::path> files;
    collect_test_images(*dir, files);
    // The sort settles which calibration image is the first and makes the list independent of the
    // listing order.
    std::stable_sort(files.begin(), files.end());
    auto [calibration, others] = partition_test_images(files);
    nlohmann::json images = nlohmann::json::array();
    if (!calibration.empty()) images.push_back(utf8_lossy(calibration.front().string()));
    for (const auto& p : others) images.push_back(utf8_lossy(p.string()));
    src["images"] = std::move(images);
    const auto hold = value_after(args, "--hold");
    const auto parsed = hold ? parse_float_arg(*hold) : std::nullopt;
    // "--hold 3" gives 3.0, "--hold inf" gives null, and a missing or unreadable value gives 2.0.
    src["hold_s"] = parsed ? number(parsed) : nlohmann::json(2.0);
  } else if (auto file = value_after(args, "--test-video")) {
    src["file"] = utf8_lossy(*file);
  } else {
    return std::nullopt;
  }
  // Unlike the hold, an unreadable stall adds no key; an infinite one adds the key with null.
  if (auto stall = value_after(args, "--test-stall"))
    if (auto v = parse_float_arg(*stall)) src["stall_after_s"] = number(v);
  // NaN fails the range comparisons and 12.5 fails the floor test, so the cast to int is reached
  // only by whole numbers from 1 to 30.
  if (auto fps = dev_options ? value_after(args, "--test-fps") : std::nullopt)
    if (auto v = parse_float_arg(*fps); v && *v >= 1.0 && *v <= 30.0 && *v == std::floor(*v))
      src["fps"] = static_cast<int>(*v);
  return src;
}

}  // namespace arwk::controller
