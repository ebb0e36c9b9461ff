/*
 * Resolves which cloud host to talk to and sends JSON POSTs to it through one libcurl handle per
 * client. A request goes from https_json_request, which serialises the body, to HttpClient::post,
 * which resets the handle, sets the options and lets write_body collect the reply. post() then
 * sorts the outcome into success, an HTTP failure with a status, or no reply with a cause. The
 * handle outlives the request, so the connection can be reused, and post() detaches the body and
 * the header list from it.
 */
#include "https_client.h"

#include <cstdlib>

#include <curl/curl.h>
#include <openssl/crypto.h>

#include "cloud_log.h"
#include "curl_https.h"

#ifndef ARWK_CLOUD_HOST_DEFAULT
#define ARWK_CLOUD_HOST_DEFAULT "arrowmark.example"
#endif

namespace arwk::cloud {
namespace {

using nlohmann::json;

constexpr const char* kDefaultFailureText = "Anmeldung oder Freigabe abgelehnt";

// Accepts a name with an optional port, split at the last colon. "host:8443" passes, "host:" and
// "host:65536" fail. An IPv6 literal such as "::1" fails too, because the part before the last
// colon still contains a colon.
bool valid_host(std::string_view host) {
  std::string_view name = host;
  auto colon = host.rfind(':');
  if (colon != std::string_view::npos) {
    std::string_view port = host.substr(colon + 1);
    name = host.substr(0, colon);
    // At most five digits keep the sum below at 99999 or less, so it cannot overflow before the
    // range check.
    if (port.empty() || port.size() > 5) return false;
    unsigned value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
  }
  if (name.empty() || name.size() > 253) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

struct Body {
  std::string data;
  bool too_long = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  size_t bytes = size * count;
  // A body of exactly the limit is still accepted. The check comes before the append, so the
  // buffer never grows past the limit.
  if (body->data.size() + bytes > kReplyBodyLimitBytes) {
    body->too_long = true;
    return 0;  // ends the transfer
  }
  body->data.append(data, bytes);
  return bytes;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length, and a continuation byte or 0xF8 and above gives 0. Example: E2
  // 82 AC has 0xE2 >> 4 == 0xE, so n is 3, and the payload bits 0x2, 0x02 and 0x2C combine to
  // U+20AC.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if (!is_continuation(static_cast<unsigned char>(s[i + k]))) return 0;
  }
  unsigned cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  // Indexed by the length: the smallest code point that needs that many bytes. C0 80 decodes to 0,
  // which is below 0x80, so this overlong form is refused, as are surrogates and values above
  // 0x10FFFF.
  static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

// Takes the lookup as a parameter, so the rules can run on values other than the process
// environment. An empty variable counts as unset, and a refused host keeps the default while the
// CA file is still applied.
CloudEndpoint cloud_endpoint_from(const std::function<const char*(const char*)>& getenv) {
  CloudEndpoint endpoint{ARWK_CLOUD_HOST_DEFAULT, ""};
  const char* dev = getenv("ARWK_DEV");
  if (!dev || std::string_view(dev) != "1") return endpoint;
  const char* host = getenv("ARWK_CLOUD_HOST");
  if (host && *host) {
    if (valid_host(host)) {
      endpoint.host = host;
    } else {
      log_line("cloud: ARWK_CLOUD_HOST ignored, not host[:port]: " + std::string(host));
    }
  }
  const char* ca = getenv("ARWK_CLOUD_CA_FILE");
  if (ca && *ca) endpoint.ca_file = ca;
  return endpoint;
}

CloudEndpoint cloud_endpoint() {
  return cloud_endpoint_from([](const char* name) { return std::getenv(name); });
}

std::string HttpFailure::text() const { return message + " (HTTP " + std::to_string(status) + ")"; }

std::string RequestError::text() const { return http ? http->text() : "Server nicht erreichbar"; }

struct HttpClient::Handle {
  CURL* curl = nullptr;
  ~Handle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

HttpClient::HttpClient(CloudEndpoint endpoint, long timeout_ms)
    : endpoint_(std::move(endpoint)), timeout_ms_(timeout_ms), handle_(std::make_unique<Handle>()) {
  // Runs before any curl_easy_init of this client, since post() creates the handle only on first
  // use.
  curl_global_once();
  extra_ca_pem_ = read_extra_ca(endpoint_.ca_file);
}

// Takes over the PEM text already read instead of reading the file again. The new Handle starts
// empty, so the copy opens its own connection on its first post().
HttpClient::HttpClient(const HttpClient& other)
    : endpoint_(other.endpoint_),
      timeout_ms_(other.timeout_ms_),
      extra_ca_pem_(other.extra_ca_pem_),
      handle_(std::make_unique<Handle>()) {}

// Defaulted here and not in the header, because unique_ptr needs the complete Handle type to
// delete it.
HttpClient::~HttpClient() = default;

// Uses the client's single easy handle, which libcurl does not allow two threads to use at once;
// concurrent callers each need their own copy of the client.
HttpResult HttpClient::post(std::string_view path, std::string_view body, const std::optional<std::string>& token) {
  HttpResult result;
  if (!handle_->curl) handle_->curl = curl_easy_init();
  CURL* curl = handle_->curl;
  if (!curl) {
    result.error.cause = "curl_easy_init failed";
    return result;
  }
  // A reset keeps the live connection for the next request.
  curl_easy_reset(curl);
  std::string url = "https://" + endpoint_.host + std::string(path);
  std::string no_proxy = no_proxy_list();
  char error_buffer[CURL_ERROR_SIZE] = {};
  Body reply;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
  headers = curl_slist_append(headers, "Accept: application/json");
  // A header name with nothing after the colon makes libcurl leave that header out, so a larger
  // body is sent without first waiting for a 100 Continue.
  headers = curl_slist_append(headers, "Expect:");
  if (token) {
    std::string authorization = "Authorization: Bearer " + *token;
    headers = curl_slist_append(headers, authorization.c_str());
    // curl_slist_append has made its own copy of the line, so this one can be wiped at once.
    cleanse(authorization);
  }
  set_https_options(curl, url, no_proxy, timeout_ms_, timeout_ms_, error_buffer, headers, extra_ca_pem_);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  // The explicit size is required: the view need not end in a zero byte, and libcurl would
  // otherwise measure the body with strlen.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  CURLcode code = curl_easy_perform(curl);
  // The body buffer may still be referenced by the handle; the settings go now.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
  // The handle still points at the list, so it is detached before the list is freed.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  free_headers(headers);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // A write error that write_body caused through the size limit still counts as a reply if a
  // status is known. A 413 with a 2 MiB body thus ends as an HTTP failure with status 413 and the
  // default text, not as unreachable.
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && reply.too_long && status != 0)) {
    result.error.cause = std::string(curl_easy_strerror(code)) + (error_buffer[0] ? std::string(": ") + error_buffer : "");
    return result;
  }
  if (!reply.too_long) {
    result.reply = json::parse(reply.data, nullptr, false);
    // Parsing runs without exceptions and marks bad input as discarded; it becomes null here, so
    // callers see one value for every unusable body. A 2xx status still gives ok, so callers must
    // check the reply's type before reading fields.
    if (result.reply.is_discarded()) result.reply = nullptr;
  }
  if (status >= 200 && status <= 299) {
    result.ok = true;
    return result;
  }
  HttpFailure failure;
  failure.status = static_cast<std::uint16_t>(status);
  const json* error = result.reply.is_object() && result.reply.contains("error") ? &result.reply["error"] : nullptr;
  failure.message = error && error->is_string() ? error->get<std::string>() : kDefaultFailureText;
  result.error.http = failure;
  return result;
}

HttpResult https_json_request(HttpClient& client, std::string_view path, const json& body,
                              const std::optional<std::string>& token) {
  // The replace handler puts U+FFFD in place of invalid UTF-8; the default handler would throw.
  return client.post(path, body.dump(-1, ' ', false, json::error_handler_t::replace), token);
}

SecretText::SecretText(std::size_t capacity) { text_.reserve(capacity); }

SecretText::~SecretText() { cleanse(text_); }

void cleanse(std::string& text) {
  // capacity() + 1 bytes belong to the buffer, the last one is the terminator.
  OPENSSL_cleanse(text.data(), text.capacity());
  text.clear();
}

void append_json_string(std::string& out, std::string_view s) {
  static const char* kHex = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = utf8_length(s, i);
    if (n == 0) {
      out.append("\xEF\xBF\xBD");  // U+FFFD for a byte that starts no valid sequence
      // Advances by one byte only, so a truncated E2 82 at the end yields two replacement
      // characters, and a valid character after a bad byte is kept.
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(s.data() + i, n);
      i += n;
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

}  // namespace arwk::cloud
