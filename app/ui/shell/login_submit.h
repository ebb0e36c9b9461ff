#pragma once
// The UI-side steps of the sign-in: the user name trimmed of Unicode white space, the
// password as typed; either empty: the message, nothing sent; else the password field
// emptied, busy, and the request handed on.
#include <functional>
#include <string>
#include <string_view>

namespace arwk::ui {

struct MainWindow;

inline constexpr const char* kLoginFieldsMissing = "Bitte Benutzername und Passwort eingeben.";

struct LoginRequest {
  std::string user;
  std::string password;
};

// `text` without leading and trailing Unicode white space (invalid UTF-8 is kept as it is).
std::string trim_unicode_space(std::string_view text);

// Runs the steps on the root; true when `send` got a request. While a sign-in is already
// busy nothing is sent again.
bool submit_login(MainWindow& window, const std::function<void(LoginRequest)>& send);

}  // namespace arwk::ui
