// win32_process.cc - process start, arguments, clock and locale on Windows.
#include "platform/win32/win32api.h"

#include <winioctl.h>

#include "platform/platform.h"
#include "platform/win32/win32_longpath.h"

namespace hsum::platform {
namespace {

// CompareStringW of two whole texts under the user's locale, letter case
// ignored: CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, 0 when the call
// fails.
int CompareIgnoreCase(std::wstring_view a, std::wstring_view b) {
  // An empty view may carry a null pointer, which CompareStringW rejects even
  // with a zero length.
  return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.empty() ? L"" : a.data(),
                          static_cast<int>(a.size()), b.empty() ? L"" : b.data(),
                          static_cast<int>(b.size()));
}

// One locale value of the thread's locale; empty when the locale has none.
std::wstring ThreadLocaleText(LCTYPE type) {
  const LCID locale = ::GetThreadLocale();
  const int size = ::GetLocaleInfoW(locale, type, nullptr, 0);
  if (size <= 0) return {};
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  const int copied = ::GetLocaleInfoW(locale, type, text.data(), size);
  if (copied <= 0) return {};
  // The count includes the terminating null.
  text.resize(static_cast<std::size_t>(copied - 1));
  return text;
}

}  // namespace

// The system splits nothing and needs no preparation: the arguments come from
// GetCommandLineW, and collation and code pages are read per call.
void StartProcess(int /*argc*/, char** /*argv*/) {}

std::vector<std::wstring> ArgumentList() { return {}; }

std::optional<std::wstring> CommandLineText() { return std::wstring(::GetCommandLineW()); }

std::uint32_t TickCount() { return ::GetTickCount(); }

TNumberSeparators UserNumberSeparators() {
  return {ThreadLocaleText(LOCALE_STHOUSAND), ThreadLocaleText(LOCALE_SDECIMAL)};
}

wchar_t CollationKeyChar(wchar_t c) { return c; }

int CompareCollationKeys(const std::wstring& a, const std::wstring& b) {
  switch (CompareIgnoreCase(a, b)) {
    case CSTR_LESS_THAN:
      return -1;
    case CSTR_GREATER_THAN:
      return 1;
    default:
      return 0;
  }
}

bool CollatesByCodePoint() { return false; }

bool SameTextIgnoreCase(std::wstring_view a, std::wstring_view b) {
  return CompareIgnoreCase(a, b) == CSTR_EQUAL;
}

// Large pages on Windows need a privilege that users seldom have: the block
// is committed page by page.
void* AllocateBuffers() {
  return ::VirtualAlloc(nullptr, BufferBlockBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeBuffers(void* block) {
  if (block != nullptr) ::VirtualFree(block, 0, MEM_RELEASE);
}

int ProcessorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return 1;
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? count : 1;
}

bool IsOnRotationalDisk(const std::wstring& path) {
  wchar_t volume[MAX_PATH];
  if (!::GetVolumePathNameW(SystemPath(path).c_str(), volume, MAX_PATH)) return false;
  // "C:\" opens as the volume "\\.\C:"; other mount points are left alone.
  // A long path's volume comes in the form it was asked in, "\\?\C:\".
  std::wstring device = volume;
  if (device.starts_with(L"\\\\?\\")) device.erase(0, 4);
  if (device.size() != 3 || device[1] != L':') return false;
  device = L"\\\\.\\" + device.substr(0, 2);
  // No access is needed to ask a device for its properties.
  const HANDLE handle = ::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceSeekPenaltyProperty;
  query.QueryType = PropertyStandardQuery;
  DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
  DWORD returned = 0;
  const bool asked = ::DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query),
                                       &penalty, sizeof(penalty), &returned, nullptr) != 0;
  ::CloseHandle(handle);
  return asked && returned >= sizeof(penalty) && penalty.IncursSeekPenalty;
}

}  // namespace hsum::platform
