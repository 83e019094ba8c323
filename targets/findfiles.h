// findfiles.h - directory searches, true-case paths and the file enumeration.
//
// The targets/ folder decides what a run hashes: path rules (paths.h), these
// searches of folders and masks, and the sorted store of the paths found
// (pathstore.h).
#ifndef HSUM_TARGETS_FINDFILES_H_
#define HSUM_TARGETS_FINDFILES_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "targets/excludes.h"
#include "targets/paths.h"

namespace hsum {

// One directory search and its current entry.
struct TFileSearch {
  std::uint32_t SkipMask = 0;  // entries with any of these attribute bits are passed over
  platform::TSearchHandle SearchHandle = nullptr;
  platform::TFindData RawEntry;
  std::uint32_t EntryAttributes = 0;
  std::wstring EntryName;
  // The entry's length as the listing found it, or -1 (platform::TFindData).
  std::int64_t EntrySize = -1;
  std::int64_t EntryLastChanged = -1;
  std::uint64_t EntryFileIndex = 0;
  std::int64_t EntryModified = 0;
};

// Starts a search for pattern that passes over every entry with an attribute
// bit outside wanted; match says whether the pattern's name part is a mask or
// one literal name. Returns 0 with an entry current, or the error code with the
// search closed.
std::uint32_t FindFirstByAttributes(const std::wstring& pattern, std::uint32_t wanted,
                                    TFileSearch& search,
                                    platform::TNameMatch match = platform::nmMask,
                                    platform::TEntrySizes sizes = platform::esUnknown);

// Moves to the next entry that is not passed over. Returns 0, or the error code
// with the search left open for CloseSearch.
std::uint32_t FindNextByAttributes(TFileSearch& search);

void CloseSearch(TFileSearch& search);

// Called once for every folder searched, before its files are listed, with the
// folder's full path ending in a delimiter and the number of files that the
// search has found so far. An empty function stands for no callback.
using TFolderCallback = std::function<void(const std::wstring& folder, std::int32_t filesFound)>;

struct TFolderEntry;

// Called once for every file found, whose path is folder + file.Name; folder
// is the same text for every file of one folder. file holds what the listing
// found: the attribute word, which tells a device, a FIFO or a socket
// (platform::aDevice) without a look at the file itself, the length and the
// file's index.
using TFileCallback = std::function<void(const std::wstring& folder, const TFolderEntry& file)>;

// Looks up the entry that a path names, literally, and returns the name that
// its folder stores for it (the stored letter case, the long name for a short
// alias); nullopt when nothing is there.
using TStoredNameLookup = std::function<std::optional<std::wstring>(const std::wstring& path)>;

// The path with every component after the drive part in the letter case that
// the file system stores, each component looked up literally through lookup.
// A component that cannot be looked up stays as it is. A drive root loses its
// trailing delimiter (C:\ gives C:, / gives "").
std::wstring TrueCasePath(const std::wstring& path, TPathStyle style,
                          const TStoredNameLookup& lookup);

// TrueCasePath by the host's rules, looking names up in the file system.
std::wstring TrueCasePath(const std::wstring& path);

// Called once for every folder that a search should list but cannot: it
// cannot be opened for listing (no permission, an I/O error, gone since its
// parent was listed) or its listing fails part-way. folder is the path that
// the folder callback got for it; systemError is the system's code, for
// platform::SystemErrorText. An empty function stands for no callback.
using TSearchErrorCallback =
    std::function<void(const std::wstring& folder, std::uint32_t systemError)>;

// One entry of a folder listing, with its length as the listing found it,
// or -1 (platform::TFindData::Size), its file index, or 0
// (platform::TFindData::FileIndex), and its last-write time, or 0
// (platform::TFindData::Modified).
struct TFolderEntry {
  std::wstring Name;
  std::uint32_t Attributes = 0;
  std::int64_t Size = -1;
  std::uint64_t FileIndex = 0;
  std::int64_t Modified = 0;
  // platform::TFindData::LastChanged.
  std::int64_t LastChanged = -1;
};

// A folder's entries, each kind sorted by name in code-point order, so that
// their order does not depend on the file system's.
struct TFolderEntries {
  // False when the folder is there and cannot be listed, or its listing
  // failed part-way; a folder that is not there lists as empty.
  bool Listed = true;
  // Every entry that is not a folder: files, devices, and links to files or
  // to nothing.
  std::vector<TFolderEntry> Files;
  // The names of the sub-folders, links to folders among them.
  std::vector<std::wstring> Folders;
};

// Lists the entries of folder, a path that ends with a delimiter; on Windows
// the "." and ".." entries are among the folders.
TFolderEntries ListFolder(const std::wstring& folder);

// Which sub-folders a search enters.
enum TSubFolders {
  // None: the pattern's folder alone.
  sfNone,
  // Those that are neither hidden, nor the system's, nor a link (a reparse
  // point), and whose names do not begin with "."; the other bits of the
  // attribute word (read-only, archive, compressed, encrypted, offline, ...)
  // do not keep a folder out.
  sfPlain,
  // Every folder that is not a link (a reparse point): also the hidden and
  // system ones and those whose names begin with ".".
  sfAll,
};

// True when a search that enters subFolders enters the sub-folder that its
// listing gave with this attribute word and name. Never "." or "..", which a
// Windows listing gives, nor anything without the directory bit.
bool IsEnteredFolder(std::uint32_t attributes, std::wstring_view name, TSubFolders subFolders);

// Hands onFile every file that matches the name part of pattern in the
// folder part of pattern, and in every sub-folder below it that subFolders
// enters, depth first, in listing order. With fullPaths each path starts with
// the pattern's folder part as given; otherwise paths are relative to it. With
// nmLiteral the name part is one file name in every folder searched, even
// where it holds "*" or "?". onError hears of each folder that could not be
// listed, after its callback and before its sub-folders; a name part that
// selects nothing, and a pattern folder that does not exist, are no errors.
// What could be listed is still handed over. With threads above one, that
// many threads list the sub-folders ahead of the calling thread, which alone
// calls the callbacks, in the same order as with one; a folder's callback
// then may come after its listing. sizes says whether a POSIX listing looks
// up each file's length for onFile. excludes, when given, leaves out every
// file and folder that it matches below the pattern's folder: a folder left
// out is neither listed nor reported. listedAhead, when given, counts the
// folders that the threads beside the calling thread list, as they list them:
// what the look-ahead does, which no callback shows.
void FindFiles(const std::wstring& pattern, const TFileCallback& onFile, TSubFolders subFolders,
               bool fullPaths, const TFolderCallback& callback = {},
               platform::TNameMatch match = platform::nmMask,
               const TSearchErrorCallback& onError = {}, int threads = 1,
               platform::TEntrySizes sizes = platform::esUnknown,
               const TExcludes* excludes = nullptr,
               std::atomic<std::int32_t>* listedAhead = nullptr);

// Existence tests on a path as given (relative to the current folder). A file
// whose attributes are denied but that its folder lists exists.
bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);

}  // namespace hsum

#endif  // HSUM_TARGETS_FINDFILES_H_
