// groups.cc - grouping a list's lines by the files they name.
#include "check/groups.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/folders.h"
#include "lists/hsumlines.h"

namespace hsum {

std::wstring TLineGroups::Shown(const TGroup& group) const {
  if (List.Format == lfMd5sum) return FileOf(group, 0);
  return Folders[group.Folder] + List.Text(EntryAt(group.First).Name);
}

void TLineGroups::SortByFirstLine() {
  std::sort(Groups.begin(), Groups.end(),
            [this](const TGroup& a, const TGroup& b) { return FirstLine(a) < FirstLine(b); });
}

template <typename TKey>
void TLineGroups::SortEntries(const TKey& key) {
  Order.resize(List.Entries.size());
  for (std::size_t i = 0; i < Order.size(); ++i) Order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(Order.begin(), Order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
}

// A table of the names rather than a sort: a batch of n lines costs n
// look-ups, and the groups come in the order of their first lines at once.
void TLineGroups::GroupMd5sumLines(const TMd5sumNames& names,
                                   const std::function<void(std::int64_t lineNumber)>& onRefused) {
  const std::size_t count = List.Entries.size();
  const auto nameAt = [this](std::size_t i) { return List.Texts.View(List.Entries[i].Name); };
  // Each name's number, in the order of their first entries.
  std::unordered_map<std::string_view, std::uint32_t> numberOf;
  numberOf.reserve(count);
  std::vector<std::uint32_t> numbers(count), firstEntries, sizes;
  for (std::size_t i = 0; i < count; ++i) {
    const auto [name, added] =
        numberOf.try_emplace(nameAt(i), static_cast<std::uint32_t>(firstEntries.size()));
    if (added) {
      firstEntries.push_back(static_cast<std::uint32_t>(i));
      sizes.push_back(0);
    }
    numbers[i] = name->second;
    ++sizes[name->second];
  }
  // Each name's entries together, in line order, its first where it starts.
  std::vector<std::uint32_t> starts(sizes.size());
  for (std::size_t n = 1; n < sizes.size(); ++n) starts[n] = starts[n - 1] + sizes[n - 1];
  Order.resize(count);
  std::vector<std::uint32_t> next = starts;
  for (std::size_t i = 0; i < count; ++i) Order[next[numbers[i]]++] = static_cast<std::uint32_t>(i);

  Groups.reserve(sizes.size());
  FileRefs.reserve(sizes.size());
  // The refused names are told in the order of their bytes.
  std::vector<std::pair<std::string_view, std::int64_t>> refused;
  for (std::size_t n = 0; n < sizes.size(); ++n) {
    const TCheckEntry& first = List.Entries[firstEntries[n]];
    if (std::optional<std::wstring> path = names.Resolve(List.Text(first.Name))) {
      TGroup group;
      group.First = starts[n];
      group.Count = sizes[n];
      group.FilesBegin = static_cast<std::uint32_t>(FileRefs.size());
      group.FilesCount = 1;
      FileRefs.push_back(static_cast<std::uint32_t>(Paths.AddPath(*path)));
      Groups.push_back(group);
    } else {
      refused.emplace_back(nameAt(firstEntries[n]), first.LineNumber);
    }
  }
  std::sort(refused.begin(), refused.end());
  for (const auto& [name, line] : refused) onRefused(line);
}

void TLineGroups::GroupHsumLines(const std::vector<std::wstring>& folders) {
  // At most one group a line; reserved at once, so that it is never copied.
  Groups.reserve(List.Entries.size());
  // The same folder may stand in several folder lines: one index for each.
  std::map<std::wstring, std::uint32_t> folderIds;
  std::vector<std::uint32_t> idOf;
  for (const std::wstring& folder : folders) {
    const auto id = static_cast<std::uint32_t>(folderIds.size());
    idOf.push_back(folderIds.emplace(folder, id).first->second);
  }
  Folders.resize(folderIds.size());
  for (const auto& [folder, id] : folderIds) Folders[id] = folder;

  const auto key = [&](std::size_t i) {
    const TCheckEntry& entry = List.Entries[i];
    return std::make_pair(idOf[static_cast<std::size_t>(entry.Folder)],
                          List.Texts.View(entry.Name));
  };
  SortEntries(key);
  for (std::size_t i = 0; i < Order.size();) {
    std::size_t end = i + 1;
    while (end < Order.size() && key(Order[end]) == key(Order[i])) ++end;
    TGroup group;
    group.First = static_cast<std::uint32_t>(i);
    group.Count = static_cast<std::uint32_t>(end - i);
    group.Folder = key(Order[i]).first;
    Groups.push_back(group);
    i = end;
  }
  FindGroupFiles(key);
  SortByFirstLine();
}

// Lists each folder once and gives every file the group of lines whose name
// field the writer would have made of its name. The groups still stand in
// the order of their keys.
template <typename TKey>
void TLineGroups::FindGroupFiles(const TKey& key) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> found;  // group, path
  for (std::uint32_t id = 0; id < Folders.size(); ++id) {
    // The group of lines whose name field the writer would make of name.
    const auto groupOf = [&](const std::wstring& name) -> TGroup* {
      const std::string bytes = ListNameBytes(List, HsumNameFieldOf(name));
      const std::pair<std::uint32_t, std::string_view> wanted(id, bytes);
      const auto group =
          std::lower_bound(Groups.begin(), Groups.end(), wanted,
                           [&](const TGroup& g, const auto& k) { return key(Order[g.First]) < k; });
      return group != Groups.end() && key(Order[group->First]) == wanted ? &*group : nullptr;
    };
    const auto unverifiable = [&] {
      for (TGroup& group : Groups) group.Unverifiable |= group.Folder == id;
    };
    bool unlisted = false;
    for (const std::wstring& folder : FoldersOnDisk(Folders[id], unlisted)) {
      const TFolderContents contents = ContentsOf(folder);
      if (!contents.Listed) {
        unverifiable();
        continue;
      }
      for (const std::wstring& name : contents.Folders) {
        if (TGroup* group = groupOf(name)) group->Unverifiable = true;
      }
      for (const std::wstring& name : contents.Files) {
        if (TGroup* group = groupOf(name)) {
          found.emplace_back(static_cast<std::uint32_t>(group - Groups.data()),
                             static_cast<std::uint32_t>(Paths.Add(folder, name)));
        }
      }
    }
    if (unlisted) unverifiable();
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [group, path] : found) {
    if (Groups[group].FilesCount++ == 0) {
      Groups[group].FilesBegin = static_cast<std::uint32_t>(FileRefs.size());
    }
    FileRefs.push_back(path);
  }
}

}  // namespace hsum
