// findfiles.cc - filtered directory searches, true-case paths and the recursive file list.
#include "targets/findfiles.h"

#include <algorithm>
#include <vector>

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
  const TFileCallback& OnFile;
  // The files handed to OnFile so far.
  std::int32_t& Found;
  TSubFolders SubFolders;
  const TFolderCallback& Callback;
  const TSearchErrorCallback& OnError;
};

// How one listing of a folder ended.
struct TListingEnd {
  // eSuccess, or the failure that ended the listing.
  std::uint32_t Result = platform::eSuccess;
  std::uint32_t SystemError = 0;
  // The listing delivered an entry, so a failure came after it had started.
  bool Started = false;
};

// True when the listing failed to list its folder. A search that found
// nothing has listed it; so has one whose folder is missing, when that is the
// pattern's own folder (isTop): a pattern may name a folder that is not there,
// but a sub-folder was there when its parent was listed.
bool CouldNotList(const TListingEnd& end, bool isTop) {
  if (end.Started) return end.Result != platform::eSuccess && end.Result != platform::eNoMoreFiles;
  if (end.Result == platform::eSuccess || end.Result == platform::eFileNotFound) return false;
  return !(isTop && end.Result == platform::ePathNotFound);
}

// Hands subPath and the name of every entry of the search for pattern that is
// not a folder to onFile, when that is non-null, counting them in found, and
// appends to subFolders the name of every folder that entered takes in (none
// for sfNone). Returns how the search ended.
TListingEnd CollectEntries(const std::wstring& pattern, platform::TNameMatch match,
                           const std::wstring& subPath, const TFileCallback* onFile,
                           std::int32_t& found, TSubFolders entered,
                           std::vector<std::wstring>& subFolders) {
  TFileSearch search;
  TListingEnd end;
  for (end.Result = FindFirstByAttributes(pattern, AllAttributes, search, match);
       end.Result == platform::eSuccess; end.Result = FindNextByAttributes(search)) {
    end.Started = true;
    if ((search.EntryAttributes & platform::aDirectory) == 0) {
      if (onFile != nullptr) {
        (*onFile)(subPath, search.EntryName);
        ++found;
      }
    } else if (IsEnteredFolder(search.EntryAttributes, search.EntryName, entered)) {
      subFolders.push_back(search.EntryName);
    }
  }
  end.SystemError = search.RawEntry.SystemError;
  CloseSearch(search);
  return end;
}

void ScanFolder(const TScan& scan, const std::wstring& subPath, bool isTop) {
  std::wstring folder = FolderPart(subPath);
  if (!scan.Base.empty()) folder = AddTrailingDelimiter(scan.Base) + folder;
  // A pattern without a folder searches the current one; a delimiter added to
  // the empty text would search the root instead.
  if (!folder.empty()) folder = AddTrailingDelimiter(folder);
  if (scan.Callback) scan.Callback(folder, scan.Found);

  // One listing yields the files and the sub-folders; a literal name is looked
  // up on its own, and the sub-folders then come from a listing of "*". The
  // sub-folders are entered after the listing is closed, in listing order.
  std::vector<std::wstring> subFolders;
  TListingEnd end;
  const bool recurse = scan.SubFolders != sfNone;
  if (scan.Match == platform::nmLiteral) {
    end = CollectEntries(folder + scan.Mask, platform::nmLiteral, subPath, &scan.OnFile, scan.Found,
                         sfNone, subFolders);
    if (recurse) {
      const TListingEnd folders = CollectEntries(folder + L"*", platform::nmMask, subPath, nullptr,
                                                 scan.Found, scan.SubFolders, subFolders);
      // A folder that fails both searches is still one folder to report.
      if (!CouldNotList(end, isTop)) end = folders;
    }
  } else {
    end =
        CollectEntries(folder + scan.Mask, recurse ? platform::nmMaskAndFolders : platform::nmMask,
                       subPath, &scan.OnFile, scan.Found, scan.SubFolders, subFolders);
  }
  if (scan.OnError && CouldNotList(end, isTop)) scan.OnError(folder, end.SystemError);
  for (const std::wstring& name : subFolders) {
    ScanFolder(scan, subPath + name + PathDelimiterOf(HostPathStyle), false);
  }
}

}  // namespace

bool IsEnteredFolder(std::uint32_t attributes, std::wstring_view name, TSubFolders subFolders) {
  if ((attributes & platform::aDirectory) == 0 || name == L"." || name == L"..") return false;
  switch (subFolders) {
    case sfNone:
      return false;
    case sfPlain:
      // Anything more than the directory bit marks a folder that is hidden,
      // belongs to the system, or is a link that could lead back up the tree.
      return attributes == platform::aDirectory && !platform::IsDotName(name);
    case sfAll:
      // A link stays out even here: it is what could run round a loop.
      return (attributes & platform::aReparsePoint) == 0;
  }
  return false;
}

std::uint32_t FindFirstByAttributes(const std::wstring& pattern, std::uint32_t wanted,
                                    TFileSearch& search, platform::TNameMatch match) {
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

std::uint32_t FindNextByAttributes(TFileSearch& search) {
  const std::uint32_t result = platform::FindNext(search.SearchHandle, search.RawEntry);
  if (result != platform::eSuccess) return result;
  return SkipUnwanted(search);
}

void CloseSearch(TFileSearch& search) {
  if (search.SearchHandle == nullptr) return;
  platform::FindClose(search.SearchHandle);
  search.SearchHandle = nullptr;
}

TFolderEntries ListFolder(const std::wstring& folder) {
  TFolderEntries entries;
  TFileSearch search;
  std::uint32_t result = FindFirstByAttributes(folder + L"*", AllAttributes, search);
  for (; result == platform::eSuccess; result = FindNextByAttributes(search)) {
    if ((search.EntryAttributes & platform::aDirectory) != 0) {
      entries.Folders.push_back(search.EntryName);
    } else {
      entries.Files.push_back({search.EntryName, search.EntryAttributes});
    }
  }
  CloseSearch(search);
  entries.Listed = result == platform::eNoMoreFiles || result == platform::eFileNotFound ||
                   result == platform::ePathNotFound;
  std::sort(entries.Files.begin(), entries.Files.end(),
            [](const TFolderEntry& a, const TFolderEntry& b) { return a.Name < b.Name; });
  std::sort(entries.Folders.begin(), entries.Folders.end());
  return entries;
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
    if (FindFirstByAttributes(entry, AllAttributes, search, platform::nmLiteral) !=
        platform::eSuccess) {
      return std::optional<std::wstring>();
    }
    CloseSearch(search);
    return std::optional<std::wstring>(search.EntryName);
  });
}

void FindFiles(const std::wstring& pattern, const TFileCallback& onFile, TSubFolders subFolders,
               bool fullPaths, const TFolderCallback& callback, platform::TNameMatch match,
               const TSearchErrorCallback& onError) {
  const std::wstring folder = FolderPart(pattern);
  std::int32_t found = 0;
  const TScan scan{fullPaths ? L"" : folder,
                   NamePart(pattern),
                   match,
                   onFile,
                   found,
                   subFolders,
                   callback,
                   onError};
  ScanFolder(scan, fullPaths ? folder : L"", true);
}

bool FileExists(const std::wstring& path) {
  std::uint32_t attributes = 0;
  const std::uint32_t result = platform::GetPathAttributes(path, attributes);
  if (result == platform::eSuccess) return (attributes & platform::aDirectory) == 0;
  if (result == platform::eFileNotFound || result == platform::ePathNotFound ||
      result == platform::eInvalidName) {
    return false;
  }
  // A file that is locked or whose attributes are denied may still be listed
  // in its folder, and then it is there to be reported on.
  platform::TSearchHandle handle = nullptr;
  platform::TFindData data;
  if (platform::FindFirst(path, handle, data, platform::nmLiteral) != platform::eSuccess) {
    return false;
  }
  platform::FindClose(handle);
  return (data.Attributes & platform::aDirectory) == 0;
}

bool FolderExists(const std::wstring& path) {
  std::uint32_t attributes = 0;
  return platform::GetPathAttributes(path, attributes) == platform::eSuccess &&
         (attributes & platform::aDirectory) != 0;
}

}  // namespace hsum
