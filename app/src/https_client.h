#pragma once
// HTTPS requests of the cloud link over libcurl: JSON POSTs to the cloud host with a time
// limit per request, no redirects, certificate-chain and host-name checks always on,
// proxies from the environment, and reply bodies read up to 1 MiB.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace arwk::cloud {

// Where the cloud server is: host[:port], and an extra trust anchor (PEM file) or none.
struct CloudEndpoint {
  std::string host;
  std::string ca_file;
};

// The build's cloud host. ARWK_CLOUD_HOST and ARWK_CLOUD_CA_FILE override it only with
// ARWK_DEV=1; an invalid host is ignored with a log line.
CloudEndpoint cloud_endpoint();
CloudEndpoint cloud_endpoint_from(const std::function<const char*(const char*)>& getenv);

// A reply whose status is not 2xx.
struct HttpFailure {
  std::uint16_t status = 0;
  std::string message;  // the reply's "error" string, else "Anmeldung oder Freigabe abgelehnt"
  std::string text() const;  // message + " (HTTP " + status + ")"
};

struct RequestError {
  std::optional<HttpFailure> http;  // set for an error status; absent when no reply arrived
  std::string cause;                // why no reply arrived; never part of the text
  std::string text() const;         // the failure's text, or "Server nicht erreichbar"
  bool is_status(std::uint16_t status) const { return http && http->status == status; }
};

struct HttpResult {
  bool ok = false;
  nlohmann::json reply;  // the parsed body; null when it is missing, not JSON or too long
  RequestError error;
};

inline constexpr std::size_t kReplyBodyLimitBytes = 1'048'576;
inline constexpr long kRequestTimeoutMs = 10'000;

class HttpClient {
 public:
  explicit HttpClient(CloudEndpoint endpoint, long timeout_ms = kRequestTimeoutMs);
  // A copy shares the settings and keeps a connection of its own.
  HttpClient(const HttpClient& other);
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  const CloudEndpoint& endpoint() const { return endpoint_; }

  // POSTs the body text as JSON, with "Authorization: Bearer <token>" when a token is given.
  HttpResult post(std::string_view path, std::string_view body, const std::optional<std::string>& token);

 private:
  struct Handle;
  CloudEndpoint endpoint_;
  long timeout_ms_;
  std::string extra_ca_pem_;
  std::unique_ptr<Handle> handle_;
};

// The request of the cloud link: POST of the body as compact JSON.
HttpResult https_json_request(HttpClient& client, std::string_view path, const nlohmann::json& body,
                              const std::optional<std::string>& token);

// A text buffer that is overwritten with zeros before its memory is given back; for the
// login body, which holds the password. Reserve enough up front so it never moves.
class SecretText {
 public:
  explicit SecretText(std::size_t capacity);
  ~SecretText();
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  std::string& text() { return text_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Clears a string's bytes (its whole buffer) with OPENSSL_cleanse.
void cleanse(std::string& text);

// Appends s as a JSON string (quotes, escapes as the canonical form, invalid UTF-8 replaced).
void append_json_string(std::string& out, std::string_view s);

}  // namespace arwk::cloud
