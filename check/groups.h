// groups.h - the lines of a list grouped by the files they name, with those
// files.
#ifndef HSUM_CHECK_GROUPS_H_
#define HSUM_CHECK_GROUPS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "check/names.h"
#include "lists/checklist.h"
#include "targets/pathstore.h"

namespace hsum {

// The list lines that one name answers for, and the files that may be it.
// An md5sum list's name is a path: its lines all compare with that one file.
// An hsum list's name field may stand for several files of its folder (a cut
// name, a lost trailing blank, "?" for a control character): its lines pair
// with those files' digests, each file used once.
struct TGroup {
  // Where the group's lines stand in the entries ordered by group.
  std::uint32_t First = 0;
  std::uint32_t Count = 0;
  // hsum lists: the group's folder (an index into the resolved folders).
  std::uint32_t Folder = 0;
  // The group's files, in the groups' file references: an md5sum list's one
  // path (also when it is missing); an hsum list's files of the folder that
  // have the name field.
  std::uint32_t FilesBegin = 0;
  std::uint32_t FilesCount = 0;
  // hsum lists: lines the files do not answer may still name files that
  // could not be verified: the folder cannot be listed, or a folder of the
  // name field stands where a file did.
  bool Unverifiable = false;
};

// The entries of a list (an hsum list whole, or one batch of an md5sum
// list's) grouped by the name they give, the groups in the order of their
// first lines. Holds the entries' order with each name's lines together, the
// groups, and the paths of the groups' files.
class TLineGroups {
 public:
  explicit TLineGroups(const TCheckList& list) : List(list) {}
  TLineGroups(const TLineGroups&) = delete;
  TLineGroups& operator=(const TLineGroups&) = delete;

  // md5sum lists: the lines of each name, and the path it leads to. A name
  // that names refuses gets no group: onRefused hears of its first line.
  void GroupMd5sumLines(const TMd5sumNames& names,
                        const std::function<void(std::int64_t lineNumber)>& onRefused);

  // hsum lists: the lines of each folder and name field, with the files of
  // the folder whose names the writer would have made that field of. folders
  // are the list's folders here (ListFoldersHere).
  void GroupHsumLines(const std::vector<std::wstring>& folders);

  std::uint32_t Count() const { return static_cast<std::uint32_t>(Groups.size()); }
  const TGroup& operator[](std::uint32_t g) const { return Groups[g]; }

  // The index in List.Entries of the entry at sortedIndex.
  std::uint32_t EntryIndex(std::size_t sortedIndex) const { return Order[sortedIndex]; }
  const TCheckEntry& EntryAt(std::size_t sortedIndex) const {
    return List.Entries[Order[sortedIndex]];
  }

  // The i-th file of the group, as an index into the paths, and as a path.
  std::uint32_t FileRef(const TGroup& group, std::size_t i) const {
    return FileRefs[group.FilesBegin + i];
  }
  std::wstring FileOf(const TGroup& group, std::size_t i) const {
    return Paths.Path(FileRef(group, i));
  }
  // A path by its index; only reads, so worker threads may call it.
  std::wstring Path(std::uint32_t ref) const { return Paths.Path(ref); }

  // What "Missing file: " and "Ambiguous name: " show of a group: the path of
  // an md5sum list, the folder and name field of an hsum list.
  std::wstring Shown(const TGroup& group) const;

 private:
  // The entries come in line order, and sorting them kept that order among
  // equal keys: a group's first entry is its first line.
  std::int64_t FirstLine(const TGroup& group) const { return EntryAt(group.First).LineNumber; }
  void SortByFirstLine();

  // Sorts the entries by key, so that equal keys stand together.
  template <typename TKey>
  void SortEntries(const TKey& key);

  template <typename TKey>
  void FindGroupFiles(const TKey& key);

  const TCheckList& List;
  // The entries' indices, sorted so that each group's lines stand together.
  std::vector<std::uint32_t> Order;
  std::vector<TGroup> Groups;
  // hsum lists: the folders of the folder lines, as resolved, by index.
  std::vector<std::wstring> Folders;
  // The groups' files: indices into Paths, each group's together.
  std::vector<std::uint32_t> FileRefs;
  TPathStore Paths;
};

}  // namespace hsum

#endif  // HSUM_CHECK_GROUPS_H_
