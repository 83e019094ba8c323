// win32_longpath.h - paths of any length for the Win32 file functions.
//
// The file functions take a path of MAX_PATH (260) characters or more only in
// the extended-length form: "\\?\" before a full path with a drive
// ("\\?\C:\data\..."), "\\?\UNC\" in place of the "\\" of a network path
// ("\\?\UNC\server\share\..."). The system takes that form as it stands: no
// "." or ".." resolved, no "/" made "\", no relative path, so it is built
// from the full path that GetFullPathNameW makes, which does what the system
// does to a plain path. Every path that this layer hands to a file function
// goes through SystemPath or SystemPattern, which use the form only where the
// plain path is too long; the paths above the layer, and what the user sees,
// stay as they were given.
#ifndef HSUM_PLATFORM_WIN32_WIN32_LONGPATH_H_
#define HSUM_PLATFORM_WIN32_WIN32_LONGPATH_H_

#include <string>

namespace hsum::platform {

// The extended-length form of a full path: "\\?\" before a path with a drive,
// "\\?\UNC\" for a network path. A path that is in that form already, or is a
// device path ("\\.\pipe\x", and "\\.\nul", the full path of a device name),
// stays as it is; so does any other text, which no file function would take
// as a full path either.
std::wstring ExtendedLengthForm(const std::wstring& fullPath);

// The path as the file functions take it at any length: the path as given
// when its full path fits MAX_PATH, as the system has always taken it (so
// that a device name such as CON keeps its meaning), otherwise the
// extended-length form of its full path. A path that cannot be expanded is
// handed over as given, so that the file function refuses it with the
// system's reason.
std::wstring SystemPath(const std::wstring& path);

// The same for a search pattern (FindFirstFileW). A name part with "*" or
// "?" follows the full path of the folder part as it was given, since
// expansion would change a mask ("*." stands for the names without an
// extension, and expansion drops a trailing dot); a plain name is part of
// the path.
std::wstring SystemPattern(const std::wstring& pattern);

}  // namespace hsum::platform

#endif  // HSUM_PLATFORM_WIN32_WIN32_LONGPATH_H_
