#pragma once
// The files of the report folder: atomic writes below a base folder, the scan for files to
// upload, and the 300 MiB limit of the folder.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace arwk::reports {

inline constexpr std::uint64_t kReportFolderLimitBytes = 314'572'800;  // 300 MiB

// A relative path with "/" separators that stays below its base: not empty, not absolute,
// no empty, "." or ".." component, no backslash, no NUL.
bool is_safe_relative_path(std::string_view relative);

// Writes base/relative through "<name>.part" and a rename; parents are made. False when the
// path is refused or any step failed (the ".part" is removed then). Never throws.
bool write_file_atomic(const std::filesystem::path& base, std::string_view relative, std::string_view bytes);

// Adds every regular file below folder, at any depth, except "….part" files. Symbolic links
// (to files or folders) are not followed and not taken; unreadable folders add nothing.
void collect_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files);

// collect_files, oldest last-write time first; equal times by path, component by component.
std::vector<std::filesystem::path> pending_upload_files(const std::filesystem::path& folder);

// Deletes files of the sorted list until they hold at most 300 MiB: ".jpg" files first,
// oldest first, then files of any kind. Returns the bytes left.
std::uint64_t enforce_size_limit(const std::vector<std::filesystem::path>& files,
                                 std::uint64_t limit_bytes = kReportFolderLimitBytes);

}  // namespace arwk::reports
