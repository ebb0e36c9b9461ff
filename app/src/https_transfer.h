#pragma once
// HTTPS transfers to the cloud host beyond the JSON posts of the sign-in: a GET or a POST
// with any body and extra headers, the reply body handed piece by piece to a sink. Same
// rules as HttpClient: TLS checks always on, no redirects, loopback never proxied.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "https_client.h"

namespace arwk::cloud {

struct TransferRequest {
  enum class Method { Get, Post };
  Method method = Method::Get;
  std::string path;  // on the cloud host, from "/"
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> bearer_token;  // "Authorization: Bearer <token>"
  std::string_view body;                    // POST only; must stay alive for the call
  long timeout_ms = 30'000;                 // for the whole request
};

// Called with the reply's status and each piece of its body; returning false ends the
// transfer.
using BodySink = std::function<bool(long status, const char* data, std::size_t size)>;

struct TransferResult {
  bool replied = false;     // a status line arrived (any status)
  long status = 0;
  bool sink_stopped = false;  // the sink ended the transfer
  std::string cause;        // why the transfer failed: curl's text; empty when it did not
  bool ok() const { return replied && cause.empty(); }
};

class HttpsTransfer {
 public:
  explicit HttpsTransfer(CloudEndpoint endpoint);
  ~HttpsTransfer();
  HttpsTransfer(const HttpsTransfer&) = delete;
  HttpsTransfer& operator=(const HttpsTransfer&) = delete;

  const CloudEndpoint& endpoint() const { return endpoint_; }

  // Without a sink the body is read and dropped, up to 1 MiB.
  TransferResult perform(const TransferRequest& request, const BodySink& sink = nullptr);

 private:
  struct Handle;
  CloudEndpoint endpoint_;
  std::string extra_ca_pem_;
  std::unique_ptr<Handle> handle_;
};

// The text of a transfer that got no reply: "Server nicht erreichbar (<cause>)".
std::string no_reply_text(const TransferResult& result);

// Standard Base64 (A–Z, a–z, 0–9, "+", "/"), padded with "=".
std::string base64_encode(std::string_view bytes);

}  // namespace arwk::cloud
