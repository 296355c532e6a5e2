#pragma once
// A small file written whole or not at all: through a temporary file beside
// it, synced and renamed over it, so a crash never leaves it torn. Private to
// its user (it may hold keys or paths of the station's).

#include <string>

namespace kalvo {

// False, with the system's reason in error, when it could not be written;
// the file is then as it was. Unsynced, a crash may leave the old file or none,
// never a torn one on a file system that orders a rename after its data: for a
// file made again whenever it is missing, so that no caller waits for a disk.
enum class WholeFileSync { Synced, Unsynced };
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error,
                    WholeFileSync sync = WholeFileSync::Synced);

} // namespace kalvo
