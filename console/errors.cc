// errors.cc - the program's own errors.
#include "console/errors.h"

namespace hsum {
namespace {

std::string AsciiText(const std::wstring& text) {
  std::string ascii;
  for (const wchar_t c : text) ascii.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  return ascii;
}

}  // namespace

EHsumError::EHsumError(const std::wstring& message)
    : std::runtime_error(AsciiText(message)), Message(message) {}

}  // namespace hsum
