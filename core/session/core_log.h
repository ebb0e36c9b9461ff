#pragma once

#include <ctime>
#include <string>

namespace arwk {

// Appends one time-stamped line to "app.log" in the data folder; a folder that is not
// there or a file that cannot be opened drops the line silently.
void write_core_log(const std::string& message);

// The line prefix "YYYYMMDD HH:MM:SS.mmm core: " for a local time and its milliseconds.
std::string core_log_prefix(const std::tm& local, int milliseconds);

}  // namespace arwk
