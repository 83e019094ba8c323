// pathstore.h - a compact list of paths: each folder once, the names as bytes
// in one pool, the paths by index.
//
// A run holds every selected path before it hashes the first file. Here a
// path costs the bytes of its name and 16 bytes more (16 more again when its
// search found its length, and 16 for its times), so that a tree of millions of files fits in
// little more memory than its names.
#ifndef HSUM_TARGETS_PATHSTORE_H_
#define HSUM_TARGETS_PATHSTORE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/textpool.h"

namespace hsum {

// How TPathStore::Sort compares two paths. Both give the same order where
// poCodePoint may be used.
enum TPathOrder {
  // Character by character in code-point order of their collation keys, two
  // paths of folders that differ before either folder ends by the folders
  // alone: right only where the user's collation is code-point order.
  poCodePoint,
  // Whole collation keys, built for every comparison, compared by the user's
  // collation.
  poCollation,
};

// poCodePoint where the user's collation is code-point order, else
// poCollation.
TPathOrder UserPathOrder();

// What a search found a path to be, so that what is not a regular file is
// never opened.
enum TFoundKind {
  // A regular file, or a link to one.
  fkRegular,
  // Not known without a look at it: a link to something that is not a
  // regular file, or to nothing.
  fkUnknown,
  // Neither a regular file nor a folder: a FIFO, a socket, a device.
  fkSpecial,
};

// The kind of a listed entry that is not a folder, from its attribute word.
TFoundKind FoundKindOf(std::uint32_t attributes);

class TPathStore {
 public:
  // Adds the path folder + name, selected by the origin with that index (the
  // run's TFileOrigin; 0 where there are none). A folder added with the same
  // origin just before is kept once. size is the file's length as its search
  // found it, or -1; kind what it found it to be. Returns the path's index.
  std::size_t Add(std::wstring_view folder, std::wstring_view name, std::uint32_t origin = 0,
                  std::int64_t size = -1, TFoundKind kind = fkRegular,
                  std::int64_t lastChanged = -1);

  // Adds a whole path, split after its last delimiter as Add takes it.
  std::size_t AddPath(const std::wstring& path, std::uint32_t origin = 0);

  std::size_t Size() const { return Entries.size(); }

  // The path with this index, exactly as it was added. It only reads, so
  // that threads may call it at once.
  std::wstring Path(std::size_t index) const;

  // The origin that the path with this index was added with.
  std::uint32_t Origin(std::size_t index) const;

  // The length that the path with this index was added with; -1 where it
  // was added without one.
  std::int64_t FileSize(std::size_t index) const;

  // Files of at least this length can take longer than the rest of a run;
  // few are so large.
  static constexpr std::int64_t BigFileBytes = std::int64_t{1} << 20;

  // The length that the path with this index was added with when that was at
  // least BigFileBytes; -1 for any other.
  std::int64_t BigFileSize(std::size_t index) const;

  // The kind that the path with this index was added with.
  TFoundKind Kind(std::size_t index) const;

  // The later of the file's modification and status-change times that the
  // path with this index was added with (platform::TFindData::LastChanged),
  // or -1 where it was added without them.
  std::int64_t LastChanged(std::size_t index) const;

  // True when some path was added with a length of at least BigFileBytes.
  bool HasBigFiles() const { return BigFiles; }

  // The lengths that paths were added with, summed where known.
  std::int64_t KnownBytes() const { return KnownBytesTotal; }

  // Sorts the paths into the user's order without regard to letter case
  // (platform::CompareCollationKeys of their collation keys); paths whose
  // keys compare equal come in code-unit order, and equal paths in the order
  // in which they were added. With threads above 1, that many threads sort a
  // share of the paths each and merge them, for the same order: a tree of
  // 60,000 files took 0.1 s to sort on one. A thread that cannot be started
  // leaves its share to the calling thread.
  void Sort(TPathOrder order = UserPathOrder(), int threads = 1);

  // Of each run of paths that name the same file (SamePath), keeps the first.
  // Compares the stored bytes, building no path.
  void DropRepeatedPaths();

  // Moves the path with this index before all others, which keep their order.
  void MoveToFront(std::size_t index);

  // Drops every path for which unwanted is true; the others keep their order.
  void RemoveIf(const std::function<bool(const std::wstring& path)>& unwanted);

 private:
  struct TFolder {
    TTextRef Text;
    std::uint32_t Origin = 0;
  };
  // A name in Texts and the index of its folder in Folders. Names are added
  // one after the other, so NameOffset also orders the entries as added.
  struct TEntry {
    std::uint64_t NameOffset = 0;
    std::uint32_t NameLength = 0;
    std::uint32_t Folder = 0;
    bool operator==(const TEntry&) const = default;
  };
  class TCodePointOrder;
  class TCollationOrder;

  std::string_view FolderBytes(const TEntry& entry) const;
  std::string_view NameBytes(const TEntry& entry) const;
  std::wstring PathOf(const TEntry& entry) const;
  // True when both entries hold the same path, as SamePath tells.
  bool SamePathAs(const TEntry& a, const TEntry& b) const;
  // Sorts Entries by less, on threads as Sort says.
  template <typename TLess>
  void SortEntries(const std::function<TLess()>& makeLess, int threads);

  // Every folder and name, each character encoded on its own (pathstore.cc).
  TTextPool Texts;
  std::vector<TFolder> Folders;
  std::vector<TEntry> Entries;
  // The lengths that paths were added with, with the NameOffset of their
  // entries, which stays with an entry as it is sorted: in the order added,
  // which is the order of their offsets.
  std::vector<std::pair<std::uint64_t, std::int64_t>> Sizes;
  bool BigFiles = false;
  // The times that paths were added with, kept in the same way.
  std::vector<std::pair<std::uint64_t, std::int64_t>> LastChanges;
  // The kinds of the entries that are not fkRegular, few in any tree, kept
  // in the same way.
  std::vector<std::pair<std::uint64_t, TFoundKind>> OtherKinds;
  std::int64_t KnownBytesTotal = 0;
  // The folder of the last Add, as text, to find it kept already.
  std::wstring LastFolder;
  // Where Add encodes a text before the pool keeps it; kept for its room.
  std::string Encoded;
};

}  // namespace hsum

#endif  // HSUM_TARGETS_PATHSTORE_H_
