// folders.h - the folders of an hsum list's folder lines on this machine, and
// the files and sub-folders found in them.
#ifndef HSUM_CHECK_FOLDERS_H_
#define HSUM_CHECK_FOLDERS_H_

#include <optional>
#include <string>
#include <vector>

#include "lists/checklist.h"

namespace hsum {

// The folder of each folder line of the list, in the order of List.Folders,
// with the host's delimiters: a list made on the other system has its
// delimiters turned round (targets/paths' FolderInStyle). rootFolder (-root:,
// ending with a delimiter) takes the place of the whole folder names that all
// the lines share.
std::vector<std::wstring> ListFoldersHere(const TCheckList& list,
                                          const std::optional<std::wstring>& rootFolder);

// The whole folder names that all the folders begin with, ending with a
// delimiter: the folder that holds them all; empty when they share none
// (folders on two drives) or there are none.
std::wstring SharedFolder(const std::vector<std::wstring>& folders);

// The folders that a folder line's folder stands for. The writer showed each
// control character as "?", so a folder name with "?" stands for every
// sub-folder whose name the writer would show so. unlisted is set when a
// folder on the way could not be listed, so that a folder it may hold is
// never taken for one that is not there.
std::vector<std::wstring> FoldersOnDisk(const std::wstring& shown, bool& unlisted);

// A folder's files and sub-folders, each sorted by name. The files leave out
// links that lead nowhere, which are missing as md5sum sees them.
struct TFolderContents {
  // False when the folder is there and cannot be listed.
  bool Listed = true;
  std::vector<std::wstring> Files;
  std::vector<std::wstring> Folders;
};

// The contents of folder, a path that ends with a delimiter.
TFolderContents ContentsOf(const std::wstring& folder);

}  // namespace hsum

#endif  // HSUM_CHECK_FOLDERS_H_
