/*
 * Tests and makes folders with plain stat and mkdir calls. CheckFolder gives only a yes or no.
 * FolderTrouble goes through the same steps again, making the folder included, and puts the first
 * obstacle into words, or returns an empty string once the folder is there. Each call looks at the
 * disk afresh.
 */
#include "common/FolderPath.h"

#include "common/Translation.h"

#include <cerrno>
#include <cstring>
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

std::string FolderTrouble(const std::string& Path)
{
    if (Path.empty())
        return Tr("FolderPath", "путь не задан");
    std::string path = Path;
    // A trailing separator would make the folder its own parent: "/a/b/" is cut to "/a/b", whose
    // parent is "/a". The size test keeps a lone "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? std::string() : Fill(Tr("FolderPath", "%1 - не папка"), {path});
    const auto slash = path.find_last_of('/');
    // "rec" gives ".", "/rec" gives "/" and "/a/rec" gives "/a".
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::stat(parent.c_str(), &st) != 0)
        return Fill(Tr("FolderPath", "нет папки %1"), {parent});
    if (!S_ISDIR(st.st_mode))
        return Fill(Tr("FolderPath", "%1 - не папка"), {parent});
    if (::mkdir(path.c_str(), 0777) != 0)
        return Fill(Tr("FolderPath", "папку не создать в %1: %2"), {parent, std::strerror(errno)});
    return {};
}

} // namespace kalvo
