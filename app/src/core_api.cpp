/*
 * Loads the detection core's shared library and gives the rest of the program its function table.
 * The loader finds the program's folder, opens the library, looks up each export and publishes the
 * table only when none is missing. A failure comes back as a text for the user, built from the
 * loader's message and a look into the folder. Loading has to succeed before the table is asked
 * for, since asking earlier is a fatal error.
 */
#include "core_api.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "panic.h"
#include "text_format.h"

namespace arwk::core {

namespace {

CoreApi g_table;
// Set after the table is written and read before the table is used; this order lets readers go
// without the mutex.
std::atomic<bool> g_bound{false};
std::mutex g_load_mutex;

// dlerror clears its message when read, so it is called once and the result kept.
std::string dl_error_text(const char* call) {
  const char* e = ::dlerror();
  if (!e || !*e) return std::string(call) + " failed, but system did not report the error";
  return std::string(call) + " failed: " + e;
}

template <class F>
void bind_entry(void* sym, F& slot) {
  // The slot's type decides the cast and nothing checks it against the library, so symbol and slot
  // must be paired correctly by hand.
  slot = reinterpret_cast<F>(sym);
}

bool regular_file(const std::filesystem::path& p) {
  // stat follows links, so a link to a file counts as present, while a folder of that name does
  // not.
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::filesystem::path program_path() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink cuts a long path without an error and adds no end mark. A completely filled buffer
  // may therefore be a cut path and is treated as a failure.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<size_t>(n));
  return buf;
}

std::filesystem::path program_folder() {
  const auto exe = program_path();
  if (exe.empty() || !exe.has_parent_path()) return {};
  return exe.parent_path();
}

std::vector<std::string> missing_system_libraries(std::string_view load_error) {
  // glibc reports a missing dependency as "NAME: cannot open shared object file: ...".
  static constexpr std::string_view kNotFound = ": cannot open shared object file";
  std::vector<std::string> names;
  size_t pos = 0;
  while ((pos = load_error.find(kNotFound, pos)) != std::string_view::npos) {
    // The name runs from the last space before the match up to the colon: "libfoo.so.1: cannot
    // open shared object file" gives "libfoo.so.1".
    size_t start = load_error.rfind(' ', pos);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string name(load_error.substr(start, pos - start));
    pos += kNotFound.size();
    std::string base = std::filesystem::path(name).filename().string();
    // The core library is a file of the app, not a system library, so it is left to the folder
    // check.
    if (base.empty() || base == kCoreLibraryFile) continue;
    if (std::find(names.begin(), names.end(), base) == names.end()) names.push_back(base);
  }
  return names;
}

std::vector<std::string> missing_app_files(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const char* f : {kCoreLibraryFile}) {
    if (!regular_file(folder / f)) names.emplace_back(f);
  }
  return names;
}

std::string load_error_text(const std::vector<std::string>& system_libraries,
                            const std::vector<std::string>& app_files, std::string_view technical) {
  auto join = [](const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
    return s;
  };
  // Missing system libraries take precedence over missing app files, and the general text is used
  // only when both lists are empty.
  if (!system_libraries.empty()) {
    return fmt("Systembibliotheken fehlen ({}). Abhilfe: die fehlenden Pakete installieren "
               "(scripts/setup.sh) oder die App neu installieren. (Technisch: {})",
               join(system_libraries), technical);
  }
  if (!app_files.empty()) {
    return fmt("Dateien der App fehlen im Programmordner ({}) – bitte neu installieren; eventuell hat "
               "ein Virenscanner sie entfernt. (Technisch: {})",
               join(app_files), technical);
  }
  return fmt("Der Erkennungs-Kern (libbrisk_core.so) konnte nicht geladen werden: {}", technical);
}

std::string missing_export_error(std::string_view export_name, std::string_view technical) {
  return fmt("Erkennungs-Kern unvollständig ({}): {}", export_name, technical);
}

Status bind_core_library(const std::filesystem::path& folder, CoreApi& table) {
  // The copy in the program's folder wins; a broken one there is reported as it is,
  // never replaced by another copy from the library path.
  const auto local = folder.empty() ? std::filesystem::path() : folder / kCoreLibraryFile;
  const bool use_local = !local.empty() && ::access(local.c_str(), F_OK) == 0;
  ::dlerror();
  // A path with a slash is opened as it stands, a bare name is searched in the library path.
  // RTLD_NOW makes an unresolved function fail here and not at its first call during play.
  void* lib = ::dlopen(use_local ? local.c_str() : kCoreLibraryFile, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* raw = ::dlerror();
    const std::string err = raw ? raw : "";
    const std::string technical =
        err.empty() ? "dlopen failed, but system did not report the error" : "dlopen failed: " + err;
    std::vector<std::string> app_files;
    if (!folder.empty()) app_files = missing_app_files(folder);
    return Status::failure(load_error_text(missing_system_libraries(err), app_files, technical));
  }
  // The library stays loaded for the rest of the process, also after a missing export.
  void* syms[kCoreExports.size()];
  // The numbers used below are positions in kCoreExports, so a change to its order has to be made
  // in both places.
  for (size_t i = 0; i < kCoreExports.size(); ++i) {
    ::dlerror();
    syms[i] = ::dlsym(lib, kCoreExports[i]);
    if (!syms[i]) return Status::failure(missing_export_error(kCoreExports[i], dl_error_text("dlsym")));
  }
  // The caller's table is written only after each symbol was found, so a failure leaves it as it
  // was.
  CoreApi t;
  bind_entry(syms[0], t.info);
  bind_entry(syms[1], t.list_cameras);
  bind_entry(syms[2], t.create);
  bind_entry(syms[3], t.destroy);
  bind_entry(syms[4], t.camera);
  bind_entry(syms[5], t.command);
  bind_entry(syms[6], t.poll);
  bind_entry(syms[7], t.preview);
  bind_entry(syms[8], t.jpeg);
  bind_entry(syms[9], t.frame_age_ms);
  bind_entry(syms[10], t.free);
  table = t;
  return Status::success();
}

Status load_core_from(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> lock(g_load_mutex);
  // Asked again under the lock, because another thread may have finished loading while this one
  // waited. A failure leaves the flag unset, so a later call tries again.
  if (g_bound.load(std::memory_order_acquire)) return Status::success();
  CoreApi t;
  Status s = bind_core_library(folder, t);
  if (!s) return s;
  g_table = t;
  g_bound.store(true, std::memory_order_release);
  return s;
}

Status load_core() {
  if (g_bound.load(std::memory_order_acquire)) return Status::success();
  return load_core_from(program_folder());
}

// Replaces the table even if one is bound; from then on load_core reports success without opening
// a library.
void bind_table_for_test(const CoreApi& table) {
  std::lock_guard<std::mutex> lock(g_load_mutex);
  g_table = table;
  g_bound.store(true, std::memory_order_release);
}

bool core_bound() { return g_bound.load(std::memory_order_acquire); }

const CoreApi& api() {
  if (!g_bound.load(std::memory_order_acquire)) app::fatal("libbrisk_core.so not loaded");
  return g_table;
}

}  // namespace arwk::core
