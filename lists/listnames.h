// listnames.h - where the names of an md5sum list lead: the one reading of
// them that a check and an update both use.
#ifndef HSUM_LISTS_LISTNAMES_H_
#define HSUM_LISTS_LISTNAMES_H_

#include <optional>
#include <string>

namespace hsum {

// The path that an md5sum list's name leads to from baseFolder (which ends
// with a delimiter), opened as md5sum opens it: on POSIX the name joined to
// the folder as it stands, so that the system resolves its "." and ".."
// ("link/.." is the parent of the link's target), a "\" being a character
// of a name; on Windows either delimiter is one, and "." and ".." are
// resolved as text, as the system does. nullopt for a name that is refused:
// on Windows a network or device path ("\\server\", "\\.\", "\\?\"), since
// opening one can send the user's credentials to a server.
std::optional<std::wstring> Md5sumNamePath(const std::wstring& baseFolder, std::wstring name);

// The file that a path of Md5sumNamePath opens, as the paths of a search
// name it: on POSIX without its empty, "." and ".." parts, each ".." taking
// the folder that the path before it leads to, through a symbolic link as
// the system follows it. Empty when a ".." follows something that is no
// folder, which the system cannot open either. A path without such parts
// costs no system call; on Windows the path is already what it opens.
std::wstring OpenedPath(const std::wstring& path);

}  // namespace hsum

#endif  // HSUM_LISTS_LISTNAMES_H_
