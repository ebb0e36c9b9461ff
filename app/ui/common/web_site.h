#pragma once
// The maker's web site: its host is the build's cloud host setting (ARWK_CLOUD_HOST); the
// pages that the UI links to are HTTPS addresses on it.
#include <string>
#include <string_view>

namespace arwk::ui {

const std::string& web_host();
// "https://" + the host + path (path starting with "/").
std::string web_address(std::string_view path);
// True for an "https://" address on the configured host (the host followed by "/" or its end).
bool is_web_site_address(std::string_view url);

}  // namespace arwk::ui
