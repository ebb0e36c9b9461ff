#pragma once
// Opening web pages and folders with the desktop's handler (xdg-open), without a shell.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace arwk::cloud {

// Starts xdg-open with the URL when it is an "https://" address; anything else (other
// schemes, files) is refused. Not waited for; failures are dropped. Returns whether it
// started the program.
bool open_in_browser(std::string_view url);

}  // namespace arwk::cloud

namespace arwk::app {

// Starts xdg-open with the folder when it is a directory inside the application's data or
// documents folders. Returns whether it started the program.
bool open_folder(const std::filesystem::path& folder);

// Starts program with the arguments through PATH, without a shell and without waiting;
// the child is reaped in the background. Returns whether it started.
bool spawn_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace arwk::app
