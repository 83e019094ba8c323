// win32common.cc - error codes and code-page conversion shared by the Win32 files.
#include "platform/win32/win32api.h"

#include "platform/platform.h"
#include "platform/win32/win32common.h"

namespace hsum::platform {

std::uint32_t LastErrorCode() {
  const DWORD error = ::GetLastError();
  return error == ERROR_SUCCESS ? std::uint32_t{eAccessDenied} : error;
}

std::string CodePageBytes(unsigned codePage, std::wstring_view text) {
  // An empty source is an invalid parameter to WideCharToMultiByte, not an
  // empty result.
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // No flags and no default character: the system's own best-fit and
  // replacement rules apply, as they do for every other program on the machine.
  const int size =
      ::WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  const int converted =
      ::WideCharToMultiByte(codePage, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
  if (converted <= 0) return {};
  bytes.resize(static_cast<std::size_t>(converted));
  return bytes;
}

std::optional<std::wstring> CodePageText(unsigned codePage, std::string_view bytes, bool strict) {
  if (bytes.empty()) return std::wstring();
  const int length = static_cast<int>(bytes.size());
  const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
  const int size = ::MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  const int converted =
      ::MultiByteToWideChar(codePage, flags, bytes.data(), length, text.data(), size);
  if (converted <= 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(converted));
  return text;
}

}  // namespace hsum::platform
