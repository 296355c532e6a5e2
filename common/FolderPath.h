#pragma once
// The one rule by which the program names and makes its folders.

#include <string>

namespace kalvo {

// Path with a trailing separator; an empty path stays empty.
std::string AddBackslash(const std::string& Path);
// True when Path is a directory or that one directory could be made: its parent
// must exist, so a mistyped path never grows a tree of folders. An empty path
// gives false.
bool CheckFolder(const std::string& Path);
// D64: why CheckFolder refuses Path, in the window's language: its parent is
// missing, it is no folder, or the folder cannot be made (the system's reason).
std::string FolderTrouble(const std::string& Path);

} // namespace kalvo
