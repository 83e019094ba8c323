// win32_longpath.cc - full path names, and paths of any length for the Win32 file functions.
#include "platform/win32/win32_longpath.h"

#include <string_view>

#include "platform/platform.h"
#include "platform/win32/win32api.h"

namespace hsum::platform {

namespace {

constexpr std::wstring_view ExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view ExtendedNetworkPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view DevicePrefix = L"\\\\.\\";

}  // namespace

std::wstring FullPathName(const std::wstring& path) {
  if (path.empty()) return {};
  // Most paths fit MAX_PATH; a longer result asks for its size and is made
  // again, as often as the current folder changes between the two calls.
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    // When the buffer is too small the result is the size needed, the
    // terminating null included; otherwise the length without it.
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.assign(length, L'\0');
  }
}

std::wstring ExtendedLengthForm(const std::wstring& fullPath) {
  if (fullPath.starts_with(ExtendedPrefix) || fullPath.starts_with(DevicePrefix)) {
    return fullPath;
  }
  if (fullPath.starts_with(L"\\\\")) {
    return std::wstring(ExtendedNetworkPrefix) + fullPath.substr(2);
  }
  if (fullPath.size() >= 3 && fullPath[1] == L':' && fullPath[2] == L'\\') {
    return std::wstring(ExtendedPrefix) + fullPath;
  }
  return fullPath;
}

namespace {

// True when the plain form of a path with this full form is within the
// file functions' limit: MAX_PATH with the terminating null.
bool FitsMaxPath(const std::wstring& full) { return full.size() < MAX_PATH; }

}  // namespace

std::wstring SystemPath(const std::wstring& path) {
  const std::wstring full = FullPathName(path);
  return full.empty() || FitsMaxPath(full) ? path : ExtendedLengthForm(full);
}

std::wstring SystemPattern(const std::wstring& pattern) {
  const std::size_t nameStart = pattern.find_last_of(L"\\/:") + 1;
  if (pattern.find_first_of(L"*?", nameStart) == std::wstring::npos) return SystemPath(pattern);
  // The folder part keeps a delimiter before the mask: "C:" and the empty
  // text, the current folders, expand to folders without one.
  const std::wstring folder = pattern.substr(0, nameStart);
  std::wstring full = FullPathName(folder.empty() ? std::wstring(L".") : folder);
  if (full.empty()) return pattern;
  if (!full.ends_with(L'\\')) full += L'\\';
  full += pattern.substr(nameStart);
  return FitsMaxPath(full) ? pattern : ExtendedLengthForm(full);
}

}  // namespace hsum::platform
