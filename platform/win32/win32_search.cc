// win32_search.cc - path attributes, full path names and directory listings on Windows.
#include "platform/win32/win32api.h"

#include "platform/platform.h"
#include "platform/win32/win32common.h"

namespace hsum::platform {

// An open FindFirstFileW search.
class TDirectoryListing {
 public:
  explicit TDirectoryListing(HANDLE search) : Search(search) {}
  ~TDirectoryListing() { ::FindClose(Search); }
  TDirectoryListing(const TDirectoryListing&) = delete;
  TDirectoryListing& operator=(const TDirectoryListing&) = delete;

  HANDLE Search;
};

namespace {

void CopyFindData(const WIN32_FIND_DATAW& found, TFindData& data) {
  data.Attributes = found.dwFileAttributes;
  data.Name = found.cFileName;
}

}  // namespace

std::uint32_t GetPathAttributes(const std::wstring& path, std::uint32_t& attributes) {
  const DWORD found = ::GetFileAttributesW(path.c_str());
  if (found == INVALID_FILE_ATTRIBUTES) return LastErrorCode();
  attributes = found;
  return eSuccess;
}

std::wstring FullPathName(const std::wstring& path) {
  if (path.empty()) return {};
  // A MAX_PATH buffer keeps every expanded path within what the rest of the
  // program and the ANSI list file can take; longer paths count as failures.
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH, buffer, nullptr);
  // When the buffer is too small the result is the size needed, terminating
  // null included, so it is MAX_PATH or more.
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(buffer, length);
}

std::uint32_t FindFirst(const std::wstring& pattern, TSearchHandle& handle, TFindData& data,
                        TNameMatch) {
  handle = nullptr;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return LastErrorCode();
  handle = new TDirectoryListing(search);
  CopyFindData(found, data);
  return eSuccess;
}

std::uint32_t FindNext(TSearchHandle handle, TFindData& data) {
  if (handle == nullptr) return eNoMoreFiles;
  WIN32_FIND_DATAW found;
  if (!::FindNextFileW(handle->Search, &found)) return LastErrorCode();
  CopyFindData(found, data);
  return eSuccess;
}

void FindClose(TSearchHandle handle) { delete handle; }

}  // namespace hsum::platform
