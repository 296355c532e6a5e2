#pragma once
// Path helpers for the output folder and the program's own files.

#include <string>

namespace kalvo {

// Path with a trailing separator; an empty path stays empty.
std::string AddBackslash(const std::string& Path);
// True when Path is a directory or that one directory could be made (its parent
// must exist). An empty path gives false.
bool CheckFolder(const std::string& Path);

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
