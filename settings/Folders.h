#pragma once
// Where the program and its own files are.

#include "common/FolderPath.h"

#include <string>

namespace kalvo {

// The running executable: full path, and its file name (the settings section).
std::string ExecutablePath();
std::string ExecutableFileName();
// Where the program keeps its own files (logs, the default output folder): the
// executable's folder when writable, else $XDG_DATA_HOME/KalvoRec/ (made if
// needed). Ends in a separator.
std::string ProgramFolder();
// $XDG_CONFIG_HOME/KalvoRec/KalvoRec.ini, by default under ~/.config.
std::string DefaultConfigFile();

} // namespace kalvo
