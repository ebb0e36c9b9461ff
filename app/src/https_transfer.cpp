#include "https_transfer.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "cloud_log.h"

namespace arwk::cloud {
namespace {

constexpr std::size_t kDroppedBodyLimitBytes = 1'048'576;

// The same rules as the sign-in requests (https_client.cpp).
std::string no_proxy_list() {
  std::string list = "127.0.0.1,localhost,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string(value) + "," + list;
  }
  return list;
}

CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
  const auto* pem = static_cast<const std::string*>(user);
  BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
  if (!bio) return CURLE_SSL_CACERT_BADFILE;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  BIO_free(bio);
  return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

struct SinkState {
  CURL* curl = nullptr;
  const BodySink* sink = nullptr;
  std::size_t dropped = 0;
  bool stopped = false;
};

size_t write_piece(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<SinkState*>(user);
  size_t bytes = size * count;
  if (state->sink && *state->sink) {
    long status = 0;
    curl_easy_getinfo(state->curl, CURLINFO_RESPONSE_CODE, &status);
    if (!(*state->sink)(status, data, bytes)) {
      state->stopped = true;
      return 0;
    }
    return bytes;
  }
  state->dropped += bytes;
  if (state->dropped > kDroppedBodyLimitBytes) {
    state->stopped = true;
    return 0;
  }
  return bytes;
}

void free_headers(curl_slist* headers) {
  for (curl_slist* node = headers; node; node = node->next) {
    if (node->data) OPENSSL_cleanse(node->data, std::char_traits<char>::length(node->data));
  }
  curl_slist_free_all(headers);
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
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (!endpoint_.ca_file.empty()) {
    std::ifstream in(endpoint_.ca_file, std::ios::binary);
    std::ostringstream pem;
    pem << in.rdbuf();
    extra_ca_pem_ = pem.str();
    if (extra_ca_pem_.empty()) log_line("cloud: ARWK_CLOUD_CA_FILE cannot be read: " + endpoint_.ca_file);
  }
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
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeout_ms);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(request.timeout_ms, 10'000L));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "arrowmark-brisk/0.1.12");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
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
  if (!extra_ca_pem_.empty()) {
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &extra_ca_pem_);
  }
  CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  free_headers(headers);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  result.status = status;
  result.replied = status != 0;
  result.sink_stopped = state.stopped;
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
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

}  // namespace arwk::cloud
