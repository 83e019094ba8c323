// groups.cc - grouping a list's lines by the files they name.
#include "check/groups.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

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

void TLineGroups::GroupMd5sumLines(const TMd5sumNames& names,
                                   const std::function<void(std::int64_t lineNumber)>& onRefused) {
  SortEntries([this](std::size_t i) { return List.Texts.View(List.Entries[i].Name); });
  for (std::size_t i = 0; i < Order.size();) {
    std::size_t end = i + 1;
    const std::string_view name = List.Texts.View(EntryAt(i).Name);
    while (end < Order.size() && List.Texts.View(EntryAt(end).Name) == name) ++end;
    if (std::optional<std::wstring> path = names.Resolve(List.Text(EntryAt(i).Name))) {
      TGroup group;
      group.First = static_cast<std::uint32_t>(i);
      group.Count = static_cast<std::uint32_t>(end - i);
      group.FilesBegin = static_cast<std::uint32_t>(FileRefs.size());
      group.FilesCount = 1;
      FileRefs.push_back(static_cast<std::uint32_t>(Paths.AddPath(*path)));
      Groups.push_back(group);
    } else {
      onRefused(EntryAt(i).LineNumber);
    }
    i = end;
  }
  SortByFirstLine();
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
