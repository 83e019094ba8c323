// paths.h - the path vocabulary shared by target selection and the driver.
//
// Every function takes the rule set it applies, so that both platforms' rules
// can be exercised in any build; the default is the host's. Under the Windows
// rules "\" separates folders, a colon also ends a path's folder part, "C:" or
// "\\server\share" is the drive part, and letter case does not tell two paths
// apart. Under the POSIX rules "/" separates folders, the drive part is the
// root "/", and paths are equal only when they are equal exactly.
#ifndef HSUM_TARGETS_PATHS_H_
#define HSUM_TARGETS_PATHS_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace hsum {

enum TPathStyle { psPosix, psWindows };

inline constexpr TPathStyle HostPathStyle = platform::IsWindows ? psWindows : psPosix;

// The folder delimiter of the style: "\" or "/".
wchar_t PathDelimiterOf(TPathStyle style);

// True for the path delimiter, and under the Windows rules also for the colon
// of a drive.
bool IsFolderEnd(wchar_t c, TPathStyle style = HostPathStyle);

// The index just past the last delimiter (or drive colon), where the name
// part starts; 0 when there is none.
std::size_t NameStart(std::wstring_view path, TPathStyle style = HostPathStyle);

// The text up to and including the last delimiter (or drive colon).
std::wstring FolderPart(const std::wstring& path, TPathStyle style = HostPathStyle);

// The text after the last delimiter (or drive colon).
std::wstring NamePart(const std::wstring& path, TPathStyle style = HostPathStyle);

// "C:" or "\\server\share" under the Windows rules (empty otherwise); "/" for
// an absolute POSIX path, empty for a relative one.
std::wstring DrivePart(const std::wstring& path, TPathStyle style = HostPathStyle);

// The folder part without its trailing delimiter, except where that delimiter
// follows a drive (the parent of C:\foo is C:\, of /foo is /).
std::wstring ParentPath(const std::wstring& path, TPathStyle style = HostPathStyle);

// Appends a delimiter unless the text already ends with one ("" becomes the
// delimiter alone).
std::wstring AddTrailingDelimiter(const std::wstring& path, TPathStyle style = HostPathStyle);

// Drops one trailing delimiter.
std::wstring RemoveTrailingDelimiter(const std::wstring& path, TPathStyle style = HostPathStyle);

// True for the delimiter of either rule set, "/" or "\": what a path that a
// list of either system holds may be delimited by.
bool IsDelimiterOfAnyStyle(wchar_t c);

// The path with every delimiter of either rule set made the style's: a name
// of an md5sum list, which either system may have written, on Windows.
std::wstring WithDelimitersOf(std::wstring path, TPathStyle style = HostPathStyle);

// The folder of an hsum list's folder line, which ends with the delimiter of
// the system that wrote it, under the style's rules: a folder that ends with
// the style's delimiter was written under them and stays as it is (a "\" is
// a character of a POSIX name); one written under the other rules has its
// delimiters turned round.
std::wstring FolderInStyle(std::wstring folder, TPathStyle style = HostPathStyle);

// True when the path is not taken relative to a folder: it has a drive part
// ("/" under the POSIX rules), or it begins with the style's delimiter. A "\"
// is an ordinary character of a POSIX name.
bool IsRootedPath(const std::wstring& path, TPathStyle style = HostPathStyle);

// The path made absolute against the current directory, by the host's rules.
// A path that cannot be expanded (its full path too long for the system, a
// current folder that is gone) comes back as given, so that it fails where
// it is used; only the empty text gives the empty text.
std::wstring ExpandPath(const std::wstring& path);

// Two paths name the same file: equal with ASCII letter case ignored under the
// Windows rules, equal exactly under the POSIX rules.
bool SamePath(const std::wstring& a, const std::wstring& b, TPathStyle style = HostPathStyle);

// True when the name part holds "*" or "?", which makes the path a mask
// wherever no entry of that literal name exists.
bool HasWildcard(const std::wstring& path, TPathStyle style = HostPathStyle);

}  // namespace hsum

#endif  // HSUM_TARGETS_PATHS_H_
