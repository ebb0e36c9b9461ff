#include "ui/shell/login_submit.h"

#include "ui/shell/main_window.h"

namespace arwk::ui {

namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one code point at `i`; `len` 0 for a malformed sequence.
char32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    len = 0;
    return 0;
  }
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) {
      len = 0;
      return 0;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  len = n;
  return c;
}

}  // namespace

std::string trim_unicode_space(std::string_view text) {
  // Split into code points, then drop white space at both ends.
  std::vector<std::pair<std::size_t, std::size_t>> cps;  // start, length
  std::vector<bool> space;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    const char32_t c = decode(text, i, len);
    if (len == 0) len = 1;  // a stray byte is kept as text
    cps.push_back({i, len});
    space.push_back(len > 0 && is_unicode_space(c) && c != 0);
    i += len;
  }
  std::size_t first = 0, last = cps.size();
  while (first < last && space[first]) ++first;
  while (last > first && space[last - 1]) --last;
  if (first == last) return {};
  const std::size_t begin = cps[first].first;
  const std::size_t end = cps[last - 1].first + cps[last - 1].second;
  return std::string(text.substr(begin, end - begin));
}

bool submit_login(MainWindow& w, const std::function<void(LoginRequest)>& send) {
  if (w.login_busy.get_untracked()) return false;  // a sign-in is already on its way
  const std::string user = trim_unicode_space(w.login_user.get_untracked());
  const std::string password = w.login_password.get_untracked();
  if (user.empty() || password.empty()) {
    w.login_message.set(kLoginFieldsMissing);
    return false;
  }
  w.login_password.set(std::string());
  w.login_busy.set(true);
  if (send) send({user, password});
  return true;
}

}  // namespace arwk::ui
