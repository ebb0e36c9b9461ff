/*
 * Starts the installation of a downloaded package as a separate shell process that outlives this
 * program. install_update finds out the running program's folder and process id and passes them to
 * install_update_into, which checks the target, writes the script to the data folder and spawns
 * /bin/sh on it. The script polls the given process id for about 60 seconds (600 steps of 0.1 s),
 * so the caller has to end the program soon after a success. Later problems, such as a refused
 * archive, appear only in install-update.log.
 */
#include "update_installer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "data_dir.h"
#include "report_files.h"

extern char** environ;

namespace arwk::updater {
namespace fs = std::filesystem;

namespace {

// Every value reaches the script as an argument; its text is the same for every install.
const char* const kScript = R"SH(#!/bin/sh
# Installs an update package over the program folder once the old program has ended.
# $1: the process id to wait for, $2: the package (zip), $3: the program folder.
pid=$1
package=$2
dest=$3
case $pid in ''|*[!0-9]*) echo "install-update: ungültige Prozessnummer" >&2; exit 2 ;; esac
case $package in /*) ;; *) package=./$package ;; esac
case $dest in /*) ;; *) dest=./$dest ;; esac
[ -f "$package" ] || { echo "install-update: Paket fehlt: $package" >&2; exit 2; }
[ -d "$dest" ] || { echo "install-update: Programmordner fehlt: $dest" >&2; exit 2; }

i=0
while [ "$i" -lt 600 ] && kill -0 "$pid" 2>/dev/null; do
  sleep 0.1
  i=$((i + 1))
done
sleep 0.5

# unzip reads wildcards in an archive name; a link with a plain name avoids them.
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
ln -s "$package" "$work/package.zip" || exit 2
zip=$work/package.zip

names=$(unzip -Z1 "$zip") || { echo "install-update: Paket nicht lesbar" >&2; exit 3; }
if printf '%s\n' "$names" | grep -E -q '^/|(^|/)\.\.(/|$)|\\'; then
  echo "install-update: Paket mit unzulässigem Pfad verworfen" >&2
  exit 3
fi
# Only files and folders: a symbolic link could point the unpacking outside the folder.
if unzip -Z -s --h --t "$zip" | grep -v -q '^[-d]'; then
  echo "install-update: Paket mit symbolischem Link verworfen" >&2
  exit 3
fi
if ! printf '%s\n' "$names" | grep -x -q 'arrowmark-brisk'; then
  echo "install-update: kein Arrowmark-Brisk-Paket" >&2
  exit 3
fi

unzip -o -qq "$zip" -d "$dest" || { echo "install-update: Entpacken fehlgeschlagen" >&2; exit 4; }
chmod +x "$dest/arrowmark-brisk" || exit 4
exec "$dest/arrowmark-brisk" </dev/null
)SH";

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::string& installer_script() {
  static const std::string text = kScript;
  return text;
}

Status install_update(const fs::path& package) {
  std::error_code ec;
  // The link names the running executable whatever the working directory or argv[0]. If that file
  // was replaced meanwhile, Linux appends " (deleted)" to the name, which leaves the parent folder
  // correct.
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Status::failure(ec.message());
  fs::path folder = program.parent_path();
  if (folder.empty()) return Status::failure("App-Ordner unbekannt");
  return install_update_into(package, InstallTarget{folder, settings::app_data_dir(), ::getpid()});
}

Status install_update_into(const fs::path& package_in, const InstallTarget& target) {
  if (target.program_dir.empty()) return Status::failure("App-Ordner unbekannt");
  std::error_code ec;
  // Absolute paths keep the script independent of the working directory, and neither argument can
  // begin with a dash.
  const fs::path package = fs::absolute(package_in, ec);
  if (ec) return Status::failure(ec.message());
  const fs::path dest = fs::absolute(target.program_dir, ec);
  if (ec) return Status::failure(ec.message());
  // Checked here while the program can still show a message; once the script runs, a failure to
  // unpack reaches only the log.
  if (::access(dest.c_str(), W_OK) != 0) {
    return Status::failure("Programmordner nicht beschreibbar: " + dest.string() + " (" + errno_text(errno) + ")");
  }
  const fs::path program = dest / kProgramName;
  // A missing program file is accepted, because the package brings one; an existing file that
  // cannot be written is refused.
  if (::access(program.c_str(), F_OK) == 0 && ::access(program.c_str(), W_OK) != 0) {
    return Status::failure("Programmdatei nicht beschreibbar: " + program.string() + " (" + errno_text(errno) + ")");
  }
  const fs::path updates = target.data_dir / "updates";
  // A folder that already exists is not an error.
  fs::create_directories(updates, ec);
  if (ec) return Status::failure(ec.message());
  if (!reports::write_file_atomic(updates, kInstallerName, installer_script())) {
    return Status::failure("Installationsskript lässt sich nicht schreiben: " + (updates / kInstallerName).string());
  }
  // argv holds pointers into these strings, so they have to stay alive and unchanged until
  // posix_spawn has returned.
  const std::string script = (updates / kInstallerName).string();
  const std::string log = (updates / "install-update.log").string();
  const std::string pid = std::to_string(target.wait_pid);
  const std::string package_text = package.string();
  const std::string dest_text = dest.string();
  // "sh" is the new process's own name and the script path its first operand, so the process id
  // arrives as $1, the package as $2 and the folder as $3. As sh reads the file, the script needs
  // no execute bit.
  std::vector<char*> argv = {const_cast<char*>("sh"), const_cast<char*>(script.c_str()),
                             const_cast<char*>(pid.c_str()), const_cast<char*>(package_text.c_str()),
                             const_cast<char*>(dest_text.c_str()), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they were added. Descriptor 2 is a duplicate
  // of 1 and must therefore come after the log was opened; output is appended, so earlier runs
  // stay in the log.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Nothing else of this process stays open in the installer.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals are inherited across exec. The empty mask and the default actions
  // for these four let the installer, and the program it starts in the end, react to them normally
  // whatever this process had set.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);  // its own group: not ended with the program's
  // An attribute set above takes effect only if its flag is given here.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  // posix_spawn returns the error number itself instead of setting errno. Zero means that the
  // shell was started, not that the update has been installed.
  int error = posix_spawn(&child, "/bin/sh", &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return Status::failure("/bin/sh lässt sich nicht starten: " + errno_text(error));
  // Not waited for; reaped in the background so that no zombie stays while the program runs.
  try {
    std::thread([child] {
      int status = 0;
      // Repeats only when a signal interrupted the wait. If the thread itself cannot be started,
      // the exception is swallowed and the installation still counts as started.
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
  }
  return Status::success();
}

}  // namespace arwk::updater
