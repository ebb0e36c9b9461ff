/*
 * Builds HTTPS addresses on one configured host and recognises addresses that belong to it.
 */
#include "ui/common/web_site.h"

#ifndef ARWK_WEB_HOST
#define ARWK_WEB_HOST "arrowmark.example"
#endif

namespace arwk::ui {

const std::string& web_host() {
  static const std::string host = ARWK_WEB_HOST;
  return host;
}

std::string web_address(std::string_view path) { return "https://" + web_host() + std::string(path); }

bool is_web_site_address(std::string_view url) {
  const std::string prefix = "https://" + web_host();
  if (url.substr(0, prefix.size()) != prefix) return false;
  const std::string_view rest = url.substr(prefix.size());
  // Accepts the bare host or a path after it, and rejects a longer host name that merely begins
  // with the configured one.
  return rest.empty() || rest.front() == '/';
}

}  // namespace arwk::ui
