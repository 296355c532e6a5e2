#pragma once
// Where the program and its own files are.

#include "common/FolderPath.h"

#include <string>

namespace kalvo {

// The running executable: full path, and its file name (the settings section).
std::string ExecutablePath();
std::string ExecutableFileName();
// D66: where the program keeps its own files (logs, the default output
// folder): the user's data folder, $XDG_DATA_HOME/KalvoRec/ (by default under
// ~/.local/share), for root as for anyone, never the executable's folder; for
// a settings file other than DefaultConfigFile(), its base name's folder in
// there (radio1.ini: .../KalvoRec/radio1/), so stations never share one. Made
// if needed. Ends in a separator.
std::string ProgramFolder(const std::string& configFile);
// $XDG_CONFIG_HOME/KalvoRec/KalvoRec.ini, by default under ~/.config.
std::string DefaultConfigFile();

} // namespace kalvo
