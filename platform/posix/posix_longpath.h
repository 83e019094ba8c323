// posix_longpath.h - paths too long for one system call.
//
// A path of PATH_MAX bytes or more fails every call that takes it whole
// (ENAMETOOLONG), though each folder on it can still be reached from the one
// before: a working folder nested that deep has such a full path. The calls
// here take a path of any length by opening the folders along it a piece at
// a time, each piece shorter than PATH_MAX, and handing the rest to the *at
// form of the call. A shorter path costs nothing more than the call itself.
#ifndef HSUM_PLATFORM_POSIX_POSIX_LONGPATH_H_
#define HSUM_PLATFORM_POSIX_POSIX_LONGPATH_H_

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace hsum::platform {

// open(path, flags, mode) for a path of any length. -1 with errno on failure.
int OpenLongPath(const std::string& path, int flags, mode_t mode = 0);

// A status time in GetFileTimes's units: nanoseconds since 1970.
inline std::int64_t StatusTimeOf(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// stat(path) for a path of any length; with followLinks false, lstat. -1 with
// errno on failure.
int StatLongPath(const std::string& path, struct stat& status, bool followLinks = true);

// rename(from, to) for paths of any length. -1 with errno on failure.
int RenameLongPath(const std::string& from, const std::string& to);

// unlink(path) for a path of any length. -1 with errno on failure.
int UnlinkLongPath(const std::string& path);

// opendir(path) for a path of any length. nullptr with errno on failure.
DIR* OpenLongPathFolder(const std::string& path);

}  // namespace hsum::platform

#endif  // HSUM_PLATFORM_POSIX_POSIX_LONGPATH_H_
