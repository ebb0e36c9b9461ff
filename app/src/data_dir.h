#pragma once
// The application's data folder: $ARWK_DATA_DIR, else $XDG_DATA_HOME/Arrowmark Brisk,
// else ~/.local/share/Arrowmark Brisk, else "Arrowmark Brisk" below the current folder.
#include <filesystem>
#include <string>

namespace arwk::settings {

// Worked out anew and created (mode 0700 for the folder itself) on every call; a failure
// to create it is ignored and the path returned all the same.
std::filesystem::path app_data_dir();

// The user's documents folder: $ARWK_DOCUMENTS_DIR, else $XDG_DOCUMENTS_DIR, else
// ~/Documents (empty without a home). Recordings go below it, into "Arrowmark Brisk".
std::filesystem::path documents_dir();
// The documents folder as the user reads it: the home prefix shown as "~".
std::string documents_dir_display();

// Makes the data folder private (0700) when this user owns it; used before secrets are
// written into it.
void make_data_dir_private(const std::filesystem::path& dir);

}  // namespace arwk::settings
