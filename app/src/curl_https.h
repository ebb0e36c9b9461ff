#pragma once

#include <string>

#include <curl/curl.h>

namespace arwk::cloud {

// One curl_global_init per process.
void curl_global_once();

// Loopback is never sent through a proxy; the rest of no_proxy comes from the environment.
std::string no_proxy_list();

// The extra trust anchor file's PEM text; logs when it cannot be read.
std::string read_extra_ca(const std::string& path);

// Frees a header list after wiping it: the authorization header holds the token.
void free_headers(curl_slist* headers);

// The settings every request shares: https only, no redirects, certificate chain and host name checked,
// the extra trust anchor beside the system's. `no_proxy`, `error_buffer`, `headers` and `extra_ca_pem`
// must outlive the transfer.
void set_https_options(CURL* curl, const std::string& url, const std::string& no_proxy, long timeout_ms,
                       long connect_timeout_ms, char* error_buffer, curl_slist* headers,
                       const std::string& extra_ca_pem);

}  // namespace arwk::cloud
