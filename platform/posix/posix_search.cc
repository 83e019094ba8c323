// posix_search.cc - path attributes, full path names and directory listings on POSIX.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_longpath.h"
#include "text/mask.h"
#include "text/utf8.h"

namespace hsum::platform {

// An open search: either a directory stream filtered by a wildcard mask, or the
// one entry of a literal lookup that has already been delivered.
class TDirectoryListing {
 public:
  TDirectoryListing(DIR* directory, std::wstring mask, bool allFolders, TEntrySizes sizes)
      : Directory(directory), Mask(std::move(mask)), AllFolders(allFolders), Sizes(sizes) {}
  ~TDirectoryListing() {
    if (Directory != nullptr) ::closedir(Directory);
  }
  TDirectoryListing(const TDirectoryListing&) = delete;
  TDirectoryListing& operator=(const TDirectoryListing&) = delete;

  DIR* Directory;  // nullptr for a literal lookup
  std::wstring Mask;
  // Folders are delivered whatever their names (nmMaskAndFolders).
  bool AllFolders;
  TEntrySizes Sizes;
};

namespace {

bool HasWildcard(std::wstring_view mask) { return mask.find_first_of(L"*?") != mask.npos; }

bool IsDotEntry(std::wstring_view name) { return name == L"." || name == L".."; }

// The bits that an entry's name gives it, whatever its type.
std::uint32_t NameAttributes(std::wstring_view name) {
  return IsDotName(name) ? std::uint32_t{aHidden} : 0;
}

// The attribute word for an entry whose own status (not following a link) is
// own; target is what a link leads to, nullptr when it leads nowhere.
std::uint32_t StatusAttributes(const struct stat& own, const struct stat* target,
                               std::wstring_view name) {
  std::uint32_t attributes = 0;
  mode_t mode = own.st_mode;
  if (S_ISLNK(mode)) {
    // The reparse bit keeps the enumeration out of linked folders, which is
    // what stops it from running round a link loop.
    attributes |= aReparsePoint;
    if (target == nullptr) {
      attributes |= aDevice;
    } else {
      mode = target->st_mode;
    }
  }
  if (!(attributes & aDevice)) {
    if (S_ISDIR(mode)) {
      attributes |= aDirectory;
    } else if (!S_ISREG(mode)) {
      attributes |= aDevice;
    }
  }
  return attributes | NameAttributes(name);
}

// The attribute word that the listing's own entry type gives, for every type
// but a link (whose target only a status call can tell) and an unknown one.
// The name's bits are added as for a status.
std::uint32_t EntryTypeAttributes(unsigned char type, std::wstring_view name) {
  std::uint32_t attributes = 0;
  switch (type) {
    case DT_DIR:
      attributes = aDirectory;
      break;
    case DT_REG:
    case DT_UNKNOWN:
      break;
    case DT_LNK:
      attributes = aReparsePoint | aDevice;
      break;
    default:
      attributes = aDevice;
      break;
  }
  return attributes | NameAttributes(name);
}

bool TypeNeedsStatus(unsigned char type) { return type == DT_UNKNOWN || type == DT_LNK; }

std::uint32_t ErrorCode(int error) {
  switch (error) {
    case ENOENT:
      return eFileNotFound;
    case ENOTDIR:
      return ePathNotFound;
    case ENAMETOOLONG:
      return eInvalidName;
    default:
      return eAccessDenied;
  }
}

// The path without its trailing "/" run, except that the root stays "/".
std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The folder that holds the last component of path: "." for a bare name.
std::string ContainingFolder(std::string_view path) {
  path = WithoutTrailingSlashes(path);
  const std::size_t slash = path.rfind('/');
  if (slash == path.npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// ENOENT means the file is missing when its folder is there, and the path is
// wrong when the folder is missing too. error becomes the reason as errno
// gives it: the folder's own failure, ENOTDIR, or ENOENT for the file.
std::uint32_t MissingEntryCode(const std::string& folder, int& error) {
  struct stat status {};
  if (StatLongPath(folder, status) != 0) {
    error = errno;
    return ePathNotFound;
  }
  error = S_ISDIR(status.st_mode) ? ENOENT : ENOTDIR;
  return error == ENOENT ? eFileNotFound : ePathNotFound;
}

std::uint32_t StatErrorCode(int error, const std::string& path) {
  // The lookup's own errno is the one to report, not the folder's.
  int folderError = 0;
  if (error == ENOENT) return MissingEntryCode(ContainingFolder(path), folderError);
  return ErrorCode(error);
}

// Returns code and keeps error in data for SystemErrorText.
std::uint32_t Failure(std::uint32_t code, int error, TFindData& data) {
  data.SystemError = static_cast<std::uint32_t>(error);
  return code;
}

// The attribute word of an encoded path; the hidden bit comes from its last
// component, so "/home/u/.config/" is hidden like ".config". On failure, error
// is the errno of the failed status call. fileIndex, when given, receives the
// number of the file it names, links followed, or 0 for a link to nothing.
std::uint32_t PathAttributes(const std::string& path, std::uint32_t& attributes, int& error,
                             std::uint64_t* fileIndex = nullptr) {
  struct stat own {};
  if (StatLongPath(path, own, false) != 0) {
    error = errno;
    return StatErrorCode(error, path);
  }

  const std::string_view trimmed = WithoutTrailingSlashes(path);
  const std::size_t slash = trimmed.rfind('/');
  const std::wstring name =
      DecodeUtf8Escaped(slash == trimmed.npos ? trimmed : trimmed.substr(slash + 1));
  if (S_ISLNK(own.st_mode)) {
    struct stat target {};
    const bool reachable = StatLongPath(path, target) == 0;
    attributes = StatusAttributes(own, reachable ? &target : nullptr, name);
    if (fileIndex != nullptr) *fileIndex = reachable ? target.st_ino : 0;
  } else {
    attributes = StatusAttributes(own, nullptr, name);
    if (fileIndex != nullptr) *fileIndex = own.st_ino;
  }
  return eSuccess;
}

// The attribute word of a listed entry, and with sizes its length when it is
// not a folder: from its entry type where that says enough, else from its
// status. False when the entry was removed since it was listed; it is then
// no longer there to report.
bool ListedEntryAttributes(int folder, const dirent& entry, const std::wstring& name,
                           TEntrySizes sizes, TFindData& data) {
  data.Size = -1;
  data.LastChanged = -1;
  // The length and the later of the two times, from one status call.
  const auto lookedUp = [&data](const struct stat& status) {
    data.Size = status.st_size;
    data.LastChanged = std::max(StatusTimeOf(status.st_mtim), StatusTimeOf(status.st_ctim));
  };
  data.FileIndex = static_cast<std::uint64_t>(entry.d_ino);
  const bool sizeWanted = sizes == esLookedUp && entry.d_type != DT_DIR;
  struct stat own {};
  if (!TypeNeedsStatus(entry.d_type)) {
    data.Attributes = EntryTypeAttributes(entry.d_type, name);
    // The status gives the length alone: what is listed, and how, stays as a
    // listing without lengths has it, so that an entry removed since is still
    // there to fail when it is opened.
    if (sizeWanted && ::fstatat(folder, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(own.st_mode)) {
      lookedUp(own);
    }
    return true;
  }
  if (::fstatat(folder, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    // A folder that may be read but not searched: the entry type still says
    // what the entry is.
    data.Attributes = EntryTypeAttributes(entry.d_type, name);
  } else if (S_ISLNK(own.st_mode)) {
    struct stat target {};
    const bool reachable = ::fstatat(folder, entry.d_name, &target, 0) == 0;
    data.Attributes = StatusAttributes(own, reachable ? &target : nullptr, name);
    data.FileIndex = reachable ? static_cast<std::uint64_t>(target.st_ino) : 0;
    if (reachable && sizeWanted && !S_ISDIR(target.st_mode)) lookedUp(target);
  } else {
    data.Attributes = StatusAttributes(own, nullptr, name);
    if (sizeWanted && !S_ISDIR(own.st_mode)) lookedUp(own);
  }
  return true;
}

// Reads entries until one matches the listing's mask, or with AllFolders is a
// folder. Returns eSuccess with data filled, eNoMoreFiles at the end, or the
// read error, with its errno in data.
std::uint32_t ReadMatchingEntry(TDirectoryListing& listing, TFindData& data) {
  const int folder = ::dirfd(listing.Directory);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.Directory);
    if (entry == nullptr) {
      const int error = errno;
      return Failure(error == 0 ? eNoMoreFiles : ErrorCode(error), error, data);
    }
    std::wstring name = DecodeUtf8Escaped(entry->d_name);
    if (IsDotEntry(name)) continue;
    const bool matches = MatchesMask(name, listing.Mask);
    // Only a folder can pass without matching, and a regular file never is one.
    if (!matches && (!listing.AllFolders || entry->d_type == DT_REG)) continue;
    if (!ListedEntryAttributes(folder, *entry, name, listing.Sizes, data)) continue;
    if (!matches && (data.Attributes & aDirectory) == 0) continue;
    data.Name = std::move(name);
    data.SystemError = 0;
    return eSuccess;
  }
}

// A literal name, or a mask without wildcards, names one entry, which is
// looked up directly instead of listing the whole folder.
std::uint32_t FindLiteral(const std::string& folder, const std::wstring& mask,
                          TSearchHandle& handle, TFindData& data) {
  int error = 0;
  if (IsDotEntry(mask)) {
    const std::uint32_t result = MissingEntryCode(folder, error);
    return Failure(result, error, data);
  }
  std::string path = folder;
  if (path.back() != '/') path.push_back('/');
  path += EncodeUtf8Escaped(mask);
  std::uint32_t attributes = 0;
  std::uint64_t fileIndex = 0;
  const std::uint32_t result = PathAttributes(path, attributes, error, &fileIndex);
  if (result != eSuccess) return Failure(result, error, data);
  data.Attributes = attributes;
  data.Name = mask;
  data.SystemError = 0;
  data.Size = -1;
  data.FileIndex = fileIndex;
  handle = new TDirectoryListing(nullptr, mask, false, esUnknown);
  return eSuccess;
}

// True for an absolute path that expanding would not change: no empty, "."
// or ".." step. Every path of a folder search is one, so the common case costs
// one look at each character.
bool IsFullPath(std::wstring_view path) {
  if (path.empty() || path[0] != L'/') return false;
  for (std::size_t start = 1; start < path.size();) {
    std::size_t end = path.find(L'/', start);
    if (end == path.npos) end = path.size();
    const std::wstring_view step = path.substr(start, end - start);
    if (step.empty() || step == L"." || step == L"..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::uint32_t GetPathAttributes(const std::wstring& path, std::uint32_t& attributes) {
  int error = 0;
  return PathAttributes(EncodeUtf8Escaped(path), attributes, error);
}

std::wstring FullPathName(const std::wstring& path) {
  if (IsFullPath(path)) return path;
  if (path.empty()) return {};
  std::wstring text;
  if (path[0] != L'/') {
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return {};
      buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    text = DecodeUtf8Escaped(buffer) + L'/';
  }
  text += path;

  // Resolved as text, as GetFullPathNameW does: ".." of a linked folder goes to
  // the folder that holds the link, not to the link target's parent.
  std::vector<std::wstring_view> parts;
  const std::wstring_view all = text;
  for (std::size_t start = 0; start <= all.size();) {
    std::size_t end = all.find(L'/', start);
    if (end == all.npos) end = all.size();
    const std::wstring_view part = all.substr(start, end - start);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::wstring full;
  for (const auto part : parts) {
    full += L'/';
    full += part;
  }
  if (full.empty() || text.back() == L'/') full += L'/';
  return full;
}

std::uint32_t FindFirst(const std::wstring& pattern, TSearchHandle& handle, TFindData& data,
                        TNameMatch match, TEntrySizes sizes) {
  handle = nullptr;
  const std::size_t slash = pattern.rfind(L'/');
  const std::wstring mask = slash == pattern.npos ? pattern : pattern.substr(slash + 1);
  const std::string folder = slash == pattern.npos ? std::string(".")
                             : slash == 0          ? std::string("/")
                                                   : EncodeUtf8Escaped(pattern.substr(0, slash));
  if (mask.empty()) return Failure(eFileNotFound, ENOENT, data);
  // A listing that must also deliver every folder cannot be a lookup.
  if (match == nmLiteral || (match == nmMask && !HasWildcard(mask))) {
    return FindLiteral(folder, mask, handle, data);
  }

  DIR* directory = OpenLongPathFolder(folder);
  if (directory == nullptr) {
    const int error = errno;
    return Failure(error == ENOENT ? ePathNotFound : ErrorCode(error), error, data);
  }
  auto listing = new TDirectoryListing(directory, mask, match == nmMaskAndFolders, sizes);
  const std::uint32_t result = ReadMatchingEntry(*listing, data);
  if (result != eSuccess) {
    delete listing;
    return result == eNoMoreFiles ? Failure(eFileNotFound, ENOENT, data) : result;
  }
  handle = listing;
  return eSuccess;
}

std::uint32_t FindNext(TSearchHandle handle, TFindData& data) {
  if (handle == nullptr || handle->Directory == nullptr) return Failure(eNoMoreFiles, 0, data);
  return ReadMatchingEntry(*handle, data);
}

void FindClose(TSearchHandle handle) { delete handle; }

}  // namespace hsum::platform
