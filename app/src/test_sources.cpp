#include "test_sources.h"

#include <algorithm>
#include <charconv>

#include "unicode_text.h"

namespace arwk::controller {

namespace {

std::optional<double> number_after(const std::vector<std::string>& args, const char* flag) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != flag) continue;
    std::string_view s = args[i + 1];
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return v;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> text_after(const std::vector<std::string>& args, const char* flag) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == flag) return args[i + 1];
  return std::nullopt;
}

}  // namespace

std::pair<std::vector<std::filesystem::path>, std::vector<std::filesystem::path>> partition_test_images(
    const std::vector<std::filesystem::path>& paths) {
  std::pair<std::vector<std::filesystem::path>, std::vector<std::filesystem::path>> out;
  for (const auto& p : paths) {
    if (utf8_lossy(p.string()).find("calibration") != std::string::npos) out.first.push_back(p);
    else out.second.push_back(p);
  }
  return out;
}

std::vector<std::string> test_image_list(const std::vector<std::filesystem::path>& sorted_paths) {
  auto [calibration, others] = partition_test_images(sorted_paths);
  std::vector<std::string> list;
  if (!calibration.empty()) list.push_back(utf8_lossy(calibration.front().string()));
  for (const auto& p : others) {
    std::string s = utf8_lossy(p.string());
    if (s.find("event-") != std::string::npos) list.push_back(std::move(s));
  }
  return list;
}

std::optional<nlohmann::json> parse_test_sources(const std::vector<std::string>& args) {
  nlohmann::json src;
  if (auto dir = text_after(args, "--test-images")) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(*dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().extension() == ".jpg") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    src["images"] = test_image_list(files);
    src["hold_s"] = number_after(args, "--hold").value_or(2.0);
  } else if (auto file = text_after(args, "--test-video")) {
    src["file"] = utf8_lossy(*file);
  } else {
    return std::nullopt;
  }
  if (auto stall = number_after(args, "--test-stall")) src["stall_after_s"] = *stall;
  return src;
}

}  // namespace arwk::controller
