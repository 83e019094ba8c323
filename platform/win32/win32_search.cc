// win32_search.cc - path attributes and directory listings on Windows.
#include "platform/win32/win32api.h"

#include <memory>

#include "platform/platform.h"
#include "platform/win32/win32_longpath.h"
#include "platform/win32/win32common.h"

namespace hsum::platform {

// Which entries a search delivers: all of them, or with nmMaskAndFolders and a
// mask other than "*" first the files that the mask matches, then the folders
// from a second search.
enum TSearchPhase { spAll, spFiles, spFolders };

// An open FindFirstFileW search.
class TDirectoryListing {
 public:
  TDirectoryListing(TSearchPhase phase, std::wstring foldersPattern)
      : Phase(phase), FoldersPattern(std::move(foldersPattern)) {}
  ~TDirectoryListing() {
    if (Search != INVALID_HANDLE_VALUE) ::FindClose(Search);
  }
  TDirectoryListing(const TDirectoryListing&) = delete;
  TDirectoryListing& operator=(const TDirectoryListing&) = delete;

  HANDLE Search = INVALID_HANDLE_VALUE;
  TSearchPhase Phase;
  // The folder part of the pattern followed by "*".
  std::wstring FoldersPattern;
  // The system's code of the last call that failed, before it is translated
  // (a files search that found nothing ends the files, not the listing).
  std::uint32_t LastError = ERROR_SUCCESS;
};

namespace {

void CopyFindData(const WIN32_FIND_DATAW& found, TFindData& data) {
  data.Attributes = found.dwFileAttributes;
  data.Name = found.cFileName;
  data.SystemError = ERROR_SUCCESS;
  const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  data.Size = folder ? -1 : JoinedHalves(found.nFileSizeHigh, found.nFileSizeLow);
  data.Modified = folder ? 0
                         : JoinedHalves(found.ftLastWriteTime.dwHighDateTime,
                                        found.ftLastWriteTime.dwLowDateTime);
}

bool IsWanted(const TDirectoryListing& listing, const WIN32_FIND_DATAW& found) {
  const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return listing.Phase == spAll || folder == (listing.Phase == spFolders);
}

// Replaces the files search by the search for the folders. eNoMoreFiles when
// there is no entry at all.
std::uint32_t BeginFolders(TDirectoryListing& listing, WIN32_FIND_DATAW& found) {
  if (listing.Search != INVALID_HANDLE_VALUE) ::FindClose(listing.Search);
  listing.Phase = spFolders;
  listing.Search = ::FindFirstFileW(SystemPattern(listing.FoldersPattern).c_str(), &found);
  if (listing.Search != INVALID_HANDLE_VALUE) return eSuccess;
  listing.LastError = LastErrorCode();
  return listing.LastError == eFileNotFound ? eNoMoreFiles : listing.LastError;
}

// The next entry of the search, going on to the folders when the files end.
std::uint32_t FetchNext(TDirectoryListing& listing, WIN32_FIND_DATAW& found) {
  if (::FindNextFileW(listing.Search, &found)) return eSuccess;
  listing.LastError = LastErrorCode();
  if (listing.LastError != eNoMoreFiles || listing.Phase != spFiles) return listing.LastError;
  return BeginFolders(listing, found);
}

// Delivers found, or the first wanted entry after it.
std::uint32_t DeliverWanted(TDirectoryListing& listing, WIN32_FIND_DATAW& found, TFindData& data) {
  while (!IsWanted(listing, found)) {
    const std::uint32_t result = FetchNext(listing, found);
    if (result != eSuccess) return result;
  }
  CopyFindData(found, data);
  return eSuccess;
}

// Opens the first search of the listing into found.
std::uint32_t BeginSearch(TDirectoryListing& listing, const std::wstring& pattern,
                          WIN32_FIND_DATAW& found) {
  listing.Search = ::FindFirstFileW(SystemPattern(pattern).c_str(), &found);
  if (listing.Search != INVALID_HANDLE_VALUE) return eSuccess;
  listing.LastError = LastErrorCode();
  // No file matches: the folders may still be there.
  if (listing.LastError != eFileNotFound || listing.Phase != spFiles) return listing.LastError;
  const std::uint32_t result = BeginFolders(listing, found);
  return result == eNoMoreFiles ? eFileNotFound : result;
}

}  // namespace

std::uint32_t GetPathAttributes(const std::wstring& path, std::uint32_t& attributes) {
  const DWORD found = ::GetFileAttributesW(SystemPath(path).c_str());
  if (found == INVALID_FILE_ATTRIBUTES) return LastErrorCode();
  attributes = found;
  return eSuccess;
}

std::uint32_t FindFirst(const std::wstring& pattern, TSearchHandle& handle, TFindData& data,
                        TNameMatch match, TEntrySizes) {
  handle = nullptr;
  const std::size_t nameStart = pattern.find_last_of(L"\\/:") + 1;
  const bool twoSearches = match == nmMaskAndFolders && pattern.substr(nameStart) != L"*";
  auto listing = std::make_unique<TDirectoryListing>(twoSearches ? spFiles : spAll,
                                                     pattern.substr(0, nameStart) + L"*");
  WIN32_FIND_DATAW found;
  std::uint32_t result = BeginSearch(*listing, pattern, found);
  if (result == eSuccess) result = DeliverWanted(*listing, found, data);
  if (result != eSuccess) {
    data.SystemError = listing->LastError;
    return result == eNoMoreFiles ? eFileNotFound : result;
  }
  handle = listing.release();
  return eSuccess;
}

std::uint32_t FindNext(TSearchHandle handle, TFindData& data) {
  if (handle == nullptr) {
    data.SystemError = ERROR_NO_MORE_FILES;
    return eNoMoreFiles;
  }
  WIN32_FIND_DATAW found;
  std::uint32_t result = FetchNext(*handle, found);
  if (result == eSuccess) result = DeliverWanted(*handle, found, data);
  if (result != eSuccess) data.SystemError = handle->LastError;
  return result;
}

void FindClose(TSearchHandle handle) { delete handle; }

}  // namespace hsum::platform
