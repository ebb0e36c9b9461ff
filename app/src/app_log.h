#pragma once
// The application log "app.log" in the data folder; the previous generation is "old.log".
#include <string>
#include <string_view>

namespace arwk::app {

// Appends "YYYYMMDD HH:MM:SS.mmm message\n" (local time). Before the line, a log of more
// than 1,000,000 bytes becomes "old.log". Callable from any thread; failures are dropped.
void log_line(std::string_view message);

// The line layout for a local time and its milliseconds.
std::string log_line_text(int year, int month, int day, int hour, int minute, int second, int ms,
                          std::string_view message);

inline constexpr unsigned long long kLogRotateAboveBytes = 1'000'000;

}  // namespace arwk::app
