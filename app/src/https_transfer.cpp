/*
 * Runs one GET or POST at a time on a reusable libcurl handle and passes the reply body on as it
 * arrives. perform() sets up the request and a SinkState on its stack; write_piece receives that
 * state from libcurl for each piece and either calls the sink or counts the dropped bytes. After
 * the transfer, perform() turns curl's code, the status and the stop flag into a TransferResult.
 */
#include "https_transfer.h"

#include <algorithm>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "cloud_log.h"
#include "curl_https.h"

namespace arwk::cloud {
namespace {

constexpr std::size_t kDroppedBodyLimitBytes = 1'048'576;

struct SinkState {
  CURL* curl = nullptr;
  const BodySink* sink = nullptr;
  std::size_t dropped = 0;
  bool stopped = false;
};

size_t write_piece(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<SinkState*>(user);
  size_t bytes = size * count;
  // The pointer refers to the caller's function object, which may itself be empty, so both are
  // tested.
  if (state->sink && *state->sink) {
    long status = 0;
    // The status line has been read before any body byte, so the sink can tell an error body from
    // the wanted content at its first piece.
    curl_easy_getinfo(state->curl, CURLINFO_RESPONSE_CODE, &status);
    if (!(*state->sink)(status, data, bytes)) {
      state->stopped = true;
      return 0;
    }
    return bytes;
  }
  state->dropped += bytes;
  if (state->dropped > kDroppedBodyLimitBytes) {
    // The same flag is set by a sink that returns false; perform() tells the two cases apart by
    // whether a sink was given.
    state->stopped = true;
    return 0;
  }
  return bytes;
}

}  // namespace

struct HttpsTransfer::Handle {
  CURL* curl = nullptr;
  ~Handle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

HttpsTransfer::HttpsTransfer(CloudEndpoint endpoint)
    : endpoint_(std::move(endpoint)), handle_(std::make_unique<Handle>()) {
  curl_global_once();
  extra_ca_pem_ = read_extra_ca(endpoint_.ca_file);
}

HttpsTransfer::~HttpsTransfer() = default;

TransferResult HttpsTransfer::perform(const TransferRequest& request, const BodySink& sink) {
  TransferResult result;
  if (!handle_->curl) handle_->curl = curl_easy_init();
  CURL* curl = handle_->curl;
  if (!curl) {
    result.cause = "curl_easy_init failed";
    return result;
  }
  // Clears the options of the previous request, such as its method and body, but keeps the live
  // connection.
  curl_easy_reset(curl);
  std::string url = "https://" + endpoint_.host + request.path;
  std::string no_proxy = no_proxy_list();
  char error_buffer[CURL_ERROR_SIZE] = {};
  SinkState state;
  state.curl = curl;
  state.sink = &sink;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Expect:");
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    headers = curl_slist_append(headers, line.c_str());
  }
  if (request.bearer_token) {
    std::string authorization = "Authorization: Bearer " + *request.bearer_token;
    headers = curl_slist_append(headers, authorization.c_str());
    cleanse(authorization);
  }
  // The second limit is capped at 10 seconds: a timeout of 30,000 ms passes 10,000, one of 5,000
  // ms passes 5,000.
  set_https_options(curl, url, no_proxy, request.timeout_ms, std::min(request.timeout_ms, 10'000L), error_buffer,
                    headers, extra_ca_pem_);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 262'144L);
  if (request.method == TransferRequest::Method::Post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_piece);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  free_headers(headers);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  result.status = status;
  // Can be true together with a cause, for example when the time runs out in the middle of the
  // body; ok() is then false.
  result.replied = status != 0;
  result.sink_stopped = state.stopped;
  // Reaching the drop limit without a sink is no failure, so the cause stays empty and ok() can
  // hold. A stop requested by a sink does set a cause, so such callers need sink_stopped to
  // recognise their own stop.
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && state.stopped && state.sink && !*state.sink)) {
    result.cause = std::string(curl_easy_strerror(code)) + (error_buffer[0] ? std::string(": ") + error_buffer : "");
  }
  return result;
}

std::string no_reply_text(const TransferResult& result) {
  return result.cause.empty() ? std::string("Server nicht erreichbar")
                              : "Server nicht erreichbar (" + result.cause + ")";
}

std::string base64_encode(std::string_view bytes) {
  // Four characters for each started group of three bytes: 4 bytes give 4 * (6 / 3) = 8.
  // EVP_EncodeBlock also writes a closing zero byte, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

}  // namespace arwk::cloud
