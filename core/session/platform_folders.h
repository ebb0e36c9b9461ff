#pragma once

#include <string>

namespace arwk {

// The program's data folder: $ARWK_DATA_DIR, else $XDG_DATA_HOME/Arrowmark Brisk,
// else ~/.local/share/Arrowmark Brisk; empty when none can be named.
std::string data_folder();

// The user's documents folder: $ARWK_DOCUMENTS_DIR, else $XDG_DOCUMENTS_DIR, else ~/Documents.
std::string documents_folder();

}  // namespace arwk
