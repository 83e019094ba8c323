// folders.cc - an hsum list's folders on this machine.
#include "check/folders.h"

#include "check/names.h"
#include "console/format.h"
#include "platform/platform.h"
#include "targets/findfiles.h"
#include "targets/paths.h"

namespace hsum {

namespace {

// The length of the whole folder names at the start of every folder.
std::size_t SharedFolderLength(const std::vector<std::wstring>& folders) {
  if (folders.empty()) return 0;
  std::size_t common = folders[0].size();
  for (const std::wstring& folder : folders) {
    // The bound common never grows, so folders[0][same] stays in range. "/a/bc/" and "/a/bd/"
    // agree for 4 characters, "/a/b", which the step back below cuts to 3, "/a/".
    std::size_t same = 0;
    while (same < common && same < folder.size() && folder[same] == folders[0][same]) ++same;
    common = same;
  }
  // Back to the end of a whole folder name.
  while (common > 0 && !IsDelimiterOfAnyStyle(folders[0][common - 1])) --common;
  return common;
}

}  // namespace

std::vector<std::wstring> ListFoldersHere(const TCheckList& list,
                                          const std::optional<std::wstring>& rootFolder) {
  std::vector<std::wstring> folders;
  for (const TTextRef folder : list.Folders) folders.push_back(list.Text(folder));
  if (rootFolder && !folders.empty()) {
    const std::size_t common = SharedFolderLength(folders);
    // The shared length is measured before this loop changes a folder. With the root "/r/",
    // "/a/bc/" and "/a/bd/" become "/r/bc/" and "/r/bd/"; a lone folder shares its whole self and
    // becomes the root.
    for (std::wstring& folder : folders) folder = *rootFolder + folder.substr(common);
  }
  for (std::wstring& folder : folders) folder = FolderInStyle(folder);
  return folders;
}

std::wstring SharedFolder(const std::vector<std::wstring>& folders) {
  return folders.empty() ? L"" : folders[0].substr(0, SharedFolderLength(folders));
}

// Resolves the path one name at a time, keeping each folder that still fits. A path without '?'
// comes back unchecked; one with it can give several folders or none. unlisted is only ever set to
// true, so the caller must clear it first.
std::vector<std::wstring> FoldersOnDisk(const std::wstring& shown, bool& unlisted) {
  if (shown.find(L'?') == std::wstring::npos) return {shown};
  const wchar_t delimiter = PathDelimiterOf(HostPathStyle);
  std::size_t start = DrivePart(shown).size();
  while (start < shown.size() && shown[start] == delimiter) ++start;
  std::vector<std::wstring> folders = {shown.substr(0, start)};
  while (start < shown.size()) {
    std::size_t end = shown.find(delimiter, start);
    if (end == std::wstring::npos) end = shown.size();
    const std::wstring name = shown.substr(start, end - start);
    std::vector<std::wstring> next;
    for (const std::wstring& folder : folders) {
      if (name.find(L'?') == std::wstring::npos) {
        // A name without '?' is appended without a look at the disk, so the result may not exist.
        next.push_back(folder + name + delimiter);
        continue;
      }
      const TFolderEntries entries = ListFolder(folder);
      if (!entries.Listed) unlisted = true;
      for (const std::wstring& entry : entries.Folders) {
        // Entries are compared in their printable form, but the path goes on with the entry's real
        // name.
        if (PrintableText(entry) == name) next.push_back(folder + entry + delimiter);
      }
    }
    folders = std::move(next);
    // Without a closing delimiter this passes the end of shown, which ends the loop too.
    start = end + 1;
  }
  return folders;
}

TFolderContents ContentsOf(const std::wstring& folder) {
  TFolderEntries entries = ListFolder(folder);
  TFolderContents contents;
  contents.Listed = entries.Listed;
  contents.Folders = std::move(entries.Folders);
  for (TFolderEntry& file : entries.Files) {
    // Only a reparse point costs the extra lookup; one found missing is left out.
    if ((file.Attributes & platform::aReparsePoint) == 0 || !IsMissing(folder + file.Name)) {
      contents.Files.push_back(std::move(file.Name));
    }
  }
  return contents;
}

}  // namespace hsum
