#include "common/FolderPath.h"

#include <sys/stat.h>

namespace kalvo {

std::string AddBackslash(const std::string& Path)
{
    if (Path.empty() || Path.back() == '/')
        return Path;
    return Path + '/';
}

// D43: the folder exists, or that one folder is made; a missing parent is never made.
bool CheckFolder(const std::string& Path)
{
    if (Path.empty())
        return false;
    struct stat st {};
    if (::stat(Path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    return ::mkdir(Path.c_str(), 0777) == 0;
}

} // namespace kalvo
