// findfiles.cc - filtered directory searches, true-case paths and the recursive file list.
#include "targets/findfiles.h"

#include "targets/paths.h"

namespace hsum {
namespace {

constexpr std::uint32_t AllAttributes = 0xFFFFFFFF;

// Moves on while the current entry has a bit the caller does not want.
std::uint32_t SkipUnwanted(TFileSearch& search) {
  while ((search.RawEntry.Attributes & search.SkipMask) != 0) {
    const std::uint32_t result = platform::FindNext(search.SearchHandle, search.RawEntry);
    if (result != platform::eSuccess) return result;
  }
  search.EntryAttributes = search.RawEntry.Attributes;
  search.EntryName = search.RawEntry.Name;
  return platform::eSuccess;
}

// What every folder of one FindFiles call is searched for.
struct TScan {
  std::wstring Base;
  std::wstring Mask;
  platform::TNameMatch Match;
  std::vector<std::wstring>& List;
  bool Recurse;
  const TFolderCallback& Callback;
};

void ScanFolder(const TScan& scan, const std::wstring& subPath) {
  std::wstring folder = FolderPart(subPath);
  if (!scan.Base.empty()) folder = AddTrailingDelimiter(scan.Base) + folder;
  // A pattern without a folder searches the current one; a delimiter added to
  // the empty text would search the root instead.
  if (!folder.empty()) folder = AddTrailingDelimiter(folder);
  if (scan.Callback) scan.Callback(folder, static_cast<std::int32_t>(scan.List.size()));

  TFileSearch search;
  for (auto result = FindFirstExact(folder + scan.Mask, AllAttributes, search, scan.Match);
       result == platform::eSuccess; result = FindNextExact(search)) {
    if ((search.EntryAttributes & platform::aDirectory) == 0) {
      scan.List.push_back(subPath + search.EntryName);
    }
  }
  CloseSearch(search);
  if (!scan.Recurse) return;

  // Only a plain folder is entered: a hidden one, a linked one (which could
  // lead back up the tree) or one whose name begins with "." is left alone.
  for (auto result = FindFirstExact(folder + L"*", platform::aDirectory, search);
       result == platform::eSuccess; result = FindNextExact(search)) {
    if (search.EntryAttributes != platform::aDirectory) continue;
    if (!search.EntryName.empty() && search.EntryName[0] == L'.') continue;
    ScanFolder(scan, subPath + search.EntryName + PathDelimiterOf(HostPathStyle));
  }
  CloseSearch(search);
}

}  // namespace

std::uint32_t FindFirstExact(const std::wstring& pattern, std::uint32_t wanted, TFileSearch& search,
                             platform::TNameMatch match) {
  search.SkipMask = ~wanted;
  const std::uint32_t result =
      platform::FindFirst(pattern, search.SearchHandle, search.RawEntry, match);
  if (result != platform::eSuccess) {
    search.SearchHandle = nullptr;
    return result;
  }
  const std::uint32_t skipped = SkipUnwanted(search);
  if (skipped != platform::eSuccess) CloseSearch(search);
  return skipped;
}

std::uint32_t FindNextExact(TFileSearch& search) {
  const std::uint32_t result = platform::FindNext(search.SearchHandle, search.RawEntry);
  if (result != platform::eSuccess) return result;
  return SkipUnwanted(search);
}

void CloseSearch(TFileSearch& search) {
  if (search.SearchHandle == nullptr) return;
  platform::FindClose(search.SearchHandle);
  search.SearchHandle = nullptr;
}

std::wstring TrueCasePath(const std::wstring& path, TPathStyle style,
                          const TStoredNameLookup& lookup) {
  const std::wstring drive = DrivePart(path, style);
  const std::wstring rest = path.substr(drive.size());
  if (rest.empty() || rest == std::wstring(1, PathDelimiterOf(style))) {
    return RemoveTrailingDelimiter(path, style);
  }
  const std::wstring parentPath = ParentPath(path, style);
  // A run of delimiters is its own parent; stopping here keeps the recursion
  // finite for paths that were not expanded first.
  if (parentPath.size() >= path.size()) return path;

  std::wstring parent = TrueCasePath(parentPath, style, lookup);
  // The POSIX root comes back as "", yet its children still start with "/".
  if (!parent.empty() || !drive.empty()) parent = AddTrailingDelimiter(parent, style);
  if (const std::optional<std::wstring> stored = lookup(path)) return parent + *stored;
  return parent + NamePart(path, style);
}

std::wstring TrueCasePath(const std::wstring& path) {
  return TrueCasePath(path, HostPathStyle, [](const std::wstring& entry) {
    TFileSearch search;
    if (FindFirstExact(entry, AllAttributes, search, platform::nmLiteral) != platform::eSuccess) {
      return std::optional<std::wstring>();
    }
    CloseSearch(search);
    return std::optional<std::wstring>(search.EntryName);
  });
}

void FindFiles(const std::wstring& pattern, std::vector<std::wstring>& list, bool recurse,
               bool fullPaths, const TFolderCallback& callback, platform::TNameMatch match) {
  const std::wstring folder = FolderPart(pattern);
  const TScan scan{fullPaths ? L"" : folder, NamePart(pattern), match, list, recurse, callback};
  ScanFolder(scan, fullPaths ? folder : L"");
}

}  // namespace hsum
