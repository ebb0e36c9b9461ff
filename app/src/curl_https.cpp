/*
 * Gathers what HTTPS transfers through libcurl have in common, from one-time initialisation to the
 * wiping of headers. The PEM text from read_extra_ca goes into set_https_options, which registers
 * add_extra_ca only when that text is not empty. libcurl then calls add_extra_ca while it sets up
 * TLS, handing back the address of the same string.
 */
#include "curl_https.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "cloud_log.h"

namespace arwk::cloud {
namespace {

// Adds the extra trust anchor to the connection's store, beside the system's.
CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
  const auto* pem = static_cast<const std::string*>(user);
  // The BIO reads the string in place, without a copy.
  BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
  if (!bio) return CURLE_SSL_CACERT_BADFILE;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    // The store takes its own reference, so the certificate is freed here whether or not it was
    // added.
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  BIO_free(bio);
  // One added certificate is enough; a text that yields none makes the connection fail instead of
  // going on without the anchor.
  return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

void curl_global_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The first variable with a value wins, lower case before upper case, and the loopback names are
// appended to it.
std::string no_proxy_list() {
  std::string list = "127.0.0.1,localhost,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string(value) + "," + list;
  }
  return list;
}

std::string read_extra_ca(const std::string& path) {
  // No path means no extra anchor and no log line. An empty file, in contrast, is logged like an
  // unreadable one.
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream pem;
  pem << in.rdbuf();
  std::string text = pem.str();
  if (text.empty()) log_line("cloud: ARWK_CLOUD_CA_FILE cannot be read: " + path);
  return text;
}

void free_headers(curl_slist* headers) {
  for (curl_slist* node = headers; node; node = node->next) {
    // OPENSSL_cleanse is not optimised away as a plain memset before a free may be.
    if (node->data) OPENSSL_cleanse(node->data, std::char_traits<char>::length(node->data));
  }
  curl_slist_free_all(headers);
}

void set_https_options(CURL* curl, const std::string& url, const std::string& no_proxy, long timeout_ms,
                       long connect_timeout_ms, char* error_buffer, curl_slist* headers,
                       const std::string& extra_ca_pem) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  // A redirect answer comes back to the caller as it is.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
  // Keeps libcurl from using signals for timeouts, which does not suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "arrowmark-brisk/0.1.12");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (!extra_ca_pem.empty()) {
    // Turns off the cached certificate store, so the anchor is not added to one that other
    // connections share.
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &extra_ca_pem);
  }
}

}  // namespace arwk::cloud
