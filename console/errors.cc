// errors.cc - the program's own errors.
#include "console/errors.h"

#include <utility>

#include "console/format.h"
#include "platform/platform.h"

namespace hsum {
namespace {

// Builds the program's errors: the wide message is stored whole, runtime_error gets a printable
// ASCII copy of it, and system error codes turn into trimmed text.
std::string AsciiText(const std::wstring& text) {
  std::string ascii;
  for (const wchar_t c : text) ascii.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  return ascii;
}

}  // namespace

EHsumError::EHsumError(const std::wstring& message, std::wstring detail)
    : std::runtime_error(AsciiText(message)), Message(message), Detail(std::move(detail)) {}

std::wstring SystemReason(std::uint32_t errorCode) {
  if (errorCode == 0) return L"Not a regular file";
  return TrimErrorText(platform::SystemErrorText(errorCode));
}

EWriteError ListWriteError(const std::wstring& path, std::uint32_t errorCode) {
  // The path goes into Detail, not Message, so what() gives only the fixed first text.
  return EWriteError(L"Stream write error", L"hsum: " + path + L": " + SystemReason(errorCode));
}

}  // namespace hsum
