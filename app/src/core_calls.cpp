/*
 * Sends each request through the same path: the JSON is dumped to text, passed with the session
 * handle to the bound function table, and the answer is copied into C++ objects. Text and JPEG
 * memory allocated by the core is released through its own free function once copied. The preview
 * works the other way round, with the core writing into a buffer the caller keeps between calls.
 * The table must be bound before any session call here.
 */
#include "core_calls.h"

#include <cstring>

#include "core_api.h"
#include "unicode_text.h"

namespace arwk::core {

std::string json_to_c_string(const nlohmann::json& value) {
  std::string s = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // c_str() would end at an embedded zero byte, so such a text becomes empty instead of being cut
  // short.
  if (s.find('\0') != std::string::npos) return {};
  return s;
}

std::optional<std::string> take_core_string(char* text) {
  if (!text) return std::nullopt;
  std::string out = utf8_lossy(std::string_view(text, std::strlen(text)));
  api().free(text);
  return out;
}

nlohmann::json parse_core_reply(char* text) {
  auto s = take_core_string(text);
  if (!s) return nullptr;
  nlohmann::json v = nlohmann::json::parse(*s, nullptr, false);
  if (v.is_discarded()) return nullptr;
  return v;
}

nlohmann::json camera(const CoreSession& session, const nlohmann::json& request) {
  const std::string text = json_to_c_string(request);
  return parse_core_reply(api().camera(session.handle(), text.c_str()));
}

void command(const CoreSession& session, const nlohmann::json& cmd) {
  const std::string text = json_to_c_string(cmd);
  api().command(session.handle(), text.c_str());
}

std::optional<std::vector<std::uint8_t>> jpeg(const CoreSession& session, const nlohmann::json& request) {
  const std::string text = json_to_c_string(request);
  std::uint64_t length = 0;
  std::uint8_t* bytes = api().jpeg(session.handle(), text.c_str(), &length);
  if (!bytes) return std::nullopt;
  std::vector<std::uint8_t> out(bytes, bytes + length);
  api().free(bytes);
  return out;
}

namespace {
std::uint64_t limit_or(const nlohmann::json& request, const char* key, std::uint64_t fallback) {
  if (!request.is_object()) return fallback;
  auto it = request.find(key);
  if (it == request.end()) return fallback;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // Unsigned values were handled above, so this catches signed ones; -5 yields the fallback.
  if (it->is_number_integer()) {
    std::int64_t v = it->get<std::int64_t>();
    return v >= 0 ? static_cast<std::uint64_t>(v) : fallback;
  }
  return fallback;
}
}  // namespace

std::uint64_t preview_buffer_bytes(const nlohmann::json& request) {
  // With only max_w = 640 given, max_h stays 720, so m is 720 and the result 720 × 720 × 4 =
  // 2,073,600 bytes.
  const std::uint64_t m = std::max(limit_or(request, "max_w", 1280), limit_or(request, "max_h", 720));
  // Limits beyond any real image saturate instead of wrapping.
  if (m > (1ull << 30)) return ~0ull;
  return m * m * 4;
}

std::optional<PreviewImage> preview(const CoreSession& session, const nlohmann::json& request,
                                    std::vector<std::uint8_t>& buffer) {
  const std::uint64_t need = preview_buffer_bytes(request);
  if (buffer.size() < need) buffer.resize(need, 0);
  const std::string text = json_to_c_string(request);
  std::uint32_t w = 0, h = 0;
  std::uint64_t frame = 0;
  int r = api().preview(session.handle(), text.c_str(), buffer.data(), buffer.size(), &w, &h, &frame);
  // The signed casts also reject sizes above 2,147,483,647.
  if (r != 1 || static_cast<std::int32_t>(w) <= 0 || static_cast<std::int32_t>(h) <= 0) return std::nullopt;
  return PreviewImage{w, h, frame};
}

}  // namespace arwk::core
