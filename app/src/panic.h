#pragma once
// The panic path: a broken invariant on any thread logs "Absturz: …", tells the user and
// ends the whole process with exit code 2.
#include <source_location>
#include <string>
#include <string_view>

namespace arwk::app {

// Shows the crash text to the user (the start-up installs the message box); must return.
using PanicReporter = void (*)(const std::string& crash_text);
void set_panic_reporter(PanicReporter reporter);

// Logs "Absturz: {description}", reports it and ends the process with _exit(2).
[[noreturn]] void panic(std::string_view description);

// "must not happen": panic with "{file}:{line}:{column}: {message}".
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

// "{file}:{line}:{column}: {message}"
std::string panic_description(std::string_view message, const std::source_location& where);

}  // namespace arwk::app
