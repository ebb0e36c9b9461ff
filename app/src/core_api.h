#pragma once
// The application's binding to the detection core: libbrisk_core.so loaded once at
// start-up from the program's folder, its eleven session functions bound by name.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "brisk_core.h"
#include "status.h"

namespace arwk::core {

struct CoreApi {
  char* (*info)() = nullptr;
  char* (*list_cameras)() = nullptr;
  ArwkSession* (*create)() = nullptr;
  void (*destroy)(ArwkSession*) = nullptr;
  char* (*camera)(ArwkSession*, const char*) = nullptr;
  void (*command)(ArwkSession*, const char*) = nullptr;
  char* (*poll)(ArwkSession*) = nullptr;
  int (*preview)(ArwkSession*, const char*, uint8_t*, uint64_t, uint32_t*, uint32_t*, uint64_t*) = nullptr;
  uint8_t* (*jpeg)(ArwkSession*, const char*, uint64_t*) = nullptr;
  double (*frame_age_ms)(ArwkSession*) = nullptr;
  void (*free)(void*) = nullptr;
};

inline constexpr const char* kCoreLibraryFile = "libbrisk_core.so";

// The exports in the order they are bound.
inline constexpr std::array<const char*, 11> kCoreExports = {
    "arwks_info",    "arwks_list_cameras", "arwks_create", "arwks_destroy",      "arwks_camera", "arwks_command",
    "arwks_poll",    "arwks_preview",      "arwks_jpeg",   "arwks_frame_age_ms", "arwks_free"};

// Binds the process-wide table from the running program's folder (then the library
// path). Returns at once when already bound. On failure the text says why, in German.
Status load_core();

// As load_core, from the given folder (an empty path: the library path only).
Status load_core_from(const std::filesystem::path& folder);

// Loads the library from folder into table without touching the process-wide one.
Status bind_core_library(const std::filesystem::path& folder, CoreApi& table);

bool core_bound();

// Tests: makes table the process-wide core (replacing any bound one).
void bind_table_for_test(const CoreApi& table);

// The bound table; a call before load_core succeeded stops the program (panic path).
const CoreApi& api();

// Path of the running program (/proc/self/exe); empty when it cannot be read.
std::filesystem::path program_path();
// Its folder; empty when there is none.
std::filesystem::path program_folder();

// Diagnosis of a failed load.
// Libraries that the loader reported as not found, other than the core itself.
std::vector<std::string> missing_system_libraries(std::string_view load_error);
// Program files that are not regular files in the folder.
std::vector<std::string> missing_app_files(const std::filesystem::path& folder);
std::string load_error_text(const std::vector<std::string>& system_libraries,
                            const std::vector<std::string>& app_files, std::string_view technical);
std::string missing_export_error(std::string_view export_name, std::string_view technical);

}  // namespace arwk::core
