#pragma once
// Installs a verified update package: writes "updates/install-update.sh" and starts it with
// /bin/sh in a process group of its own. The script waits for this process to end, refuses
// archives with absolute, ".." or symbolic-link entries or without "arrowmark-brisk" at the
// top, unpacks over the program folder, restores the execute bits and starts the new
// program. Process id, archive and folder are the script's arguments, never its text.
#include <filesystem>
#include <string>
#include <sys/types.h>

#include "status.h"

namespace arwk::updater {

inline constexpr const char* kInstallerName = "install-update.sh";
inline constexpr const char* kProgramName = "arrowmark-brisk";

// The script's text (POSIX sh); $1 pid, $2 archive, $3 program folder.
const std::string& installer_script();

// For the running program: its folder, the data folder, this process id.
Status install_update(const std::filesystem::path& package);

struct InstallTarget {
  std::filesystem::path program_dir;
  std::filesystem::path data_dir;
  pid_t wait_pid = 0;
};
// Fails with a German text when the folder is unknown or not writable, the script cannot be
// written, or /bin/sh cannot be started. On success the script runs on its own.
Status install_update_into(const std::filesystem::path& package, const InstallTarget& target);

}  // namespace arwk::updater
