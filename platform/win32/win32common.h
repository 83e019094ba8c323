// win32common.h - helpers shared by the Win32 platform files.
#ifndef HSUM_PLATFORM_WIN32_WIN32COMMON_H_
#define HSUM_PLATFORM_WIN32_WIN32COMMON_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hsum::platform {

// The calling thread's last error (GetLastError). A failed call that left no
// error code still reports a failure: eAccessDenied stands in for it.
std::uint32_t LastErrorCode();

// The value of a Win32 pair of 32-bit halves: a length, a FILETIME, a file
// index.
inline std::int64_t JoinedHalves(std::uint32_t high, std::uint32_t low) {
  return static_cast<std::int64_t>((std::uint64_t{high} << 32) | low);
}

// The text in the code page (CP_ACP, CP_OEMCP, ...), with characters the code
// page lacks replaced as the system does. Empty when the conversion fails.
std::string CodePageBytes(unsigned codePage, std::wstring_view text);

// The bytes in the code page as text. With strict, nothing when they are not
// valid in the code page (MB_ERR_INVALID_CHARS); without, invalid bytes are
// replaced as the system does. Nothing when the conversion fails.
std::optional<std::wstring> CodePageText(unsigned codePage, std::string_view bytes, bool strict);

}  // namespace hsum::platform

#endif  // HSUM_PLATFORM_WIN32_WIN32COMMON_H_
