// posix_longpath.cc - paths too long for one system call.
#include "platform/posix/posix_longpath.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace hsum::platform {
namespace {

// A folder opened only to look up names below it needs no right to read it,
// as the system's own walk of a path needs none.
#ifdef O_PATH
constexpr int StepFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int StepFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool FitsOneCall(const std::string& path) { return path.size() < PATH_MAX; }

// The folder that a long path's last short piece is relative to. Opens the
// folders along path while what is left of it is PATH_MAX bytes or more;
// Folder is then the last one opened (AT_FDCWD when none had to be) and Rest
// what is left, both ready for an *at call. Destroying it closes the folder.
class TPathWalk {
 public:
  explicit TPathWalk(const std::string& path);
  ~TPathWalk();
  TPathWalk(const TPathWalk&) = delete;
  TPathWalk& operator=(const TPathWalk&) = delete;

  // False when a folder on the way could not be opened, and then errno says
  // why, as the call on the whole path would have.
  bool Reached() const;

  int Folder = AT_FDCWD;
  const char* Rest;

 private:
  int Error = 0;
};

TPathWalk::TPathWalk(const std::string& path) : Rest(path.c_str()) {
  std::size_t start = 0;
  while (path.size() - start >= PATH_MAX) {
    // The longest piece that ends before a "/" and still fits; a single name
    // longer than that is left for the call to refuse.
    const std::size_t slash = path.rfind('/', start + PATH_MAX - 1);
    if (slash == path.npos || slash <= start) break;
    const std::string piece = path.substr(start, slash - start);
    const int next = ::openat(Folder, piece.c_str(), StepFlags);
    if (next < 0) {
      Error = errno;
      break;
    }
    if (Folder != AT_FDCWD) ::close(Folder);
    Folder = next;
    start = slash + 1;
    while (start < path.size() && path[start] == '/') ++start;
  }
  // A path that ends with "/" at a piece's end names that folder itself.
  Rest = start == path.size() ? "." : path.c_str() + start;
}

TPathWalk::~TPathWalk() {
  if (Folder != AT_FDCWD) {
    const int error = errno;
    ::close(Folder);
    errno = error;
  }
}

bool TPathWalk::Reached() const {
  if (Error != 0) errno = Error;
  return Error == 0;
}

}  // namespace

int OpenLongPath(const std::string& path, int flags, mode_t mode) {
  if (FitsOneCall(path)) return ::open(path.c_str(), flags, mode);
  const TPathWalk walk(path);
  if (!walk.Reached()) return -1;
  return ::openat(walk.Folder, walk.Rest, flags, mode);
}

int StatLongPath(const std::string& path, struct stat& status, bool followLinks) {
  if (FitsOneCall(path)) {
    return followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
  }
  const TPathWalk walk(path);
  if (!walk.Reached()) return -1;
  return ::fstatat(walk.Folder, walk.Rest, &status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
}

int RenameLongPath(const std::string& from, const std::string& to) {
  if (FitsOneCall(from) && FitsOneCall(to)) return ::rename(from.c_str(), to.c_str());
  const TPathWalk fromWalk(from);
  if (!fromWalk.Reached()) return -1;
  const TPathWalk toWalk(to);
  if (!toWalk.Reached()) return -1;
  return ::renameat(fromWalk.Folder, fromWalk.Rest, toWalk.Folder, toWalk.Rest);
}

int UnlinkLongPath(const std::string& path) {
  if (FitsOneCall(path)) return ::unlink(path.c_str());
  const TPathWalk walk(path);
  if (!walk.Reached()) return -1;
  return ::unlinkat(walk.Folder, walk.Rest, 0);
}

DIR* OpenLongPathFolder(const std::string& path) {
  if (FitsOneCall(path)) return ::opendir(path.c_str());
  const int descriptor = OpenLongPath(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  DIR* directory = ::fdopendir(descriptor);
  if (directory == nullptr) {
    const int error = errno;
    ::close(descriptor);
    errno = error;
  }
  return directory;
}

}  // namespace hsum::platform
