// listdigest.cc - reading and comparing a list's digests.
#include "lists/listdigest.h"

#include <vector>

#include "digest/idhash.h"

namespace hsum {
namespace {

// The value of a hexadecimal digit of either case; -1 for anything else.
int HexValue(char c) { return HexDigitValues[static_cast<unsigned char>(c)]; }
// wchar_t is signed on POSIX and unsigned on Windows: as an unsigned value,
// a negative one is never below 0x80 either.
int HexValue(wchar_t c) {
  const auto code = static_cast<std::uint32_t>(c);
  return code < 0x80 ? HexDigitValues[code] : -1;
}

// Every digit is read before one test of them all, which keeps the loop free
// of branches: a digit that is none has a negative value, and its sign bit
// stays in invalid.
template <typename TChar>
bool ParseDigest(std::basic_string_view<TChar> hex, TListDigest& digest) {
  if (hex.size() != ListDigestDigits) return false;
  TListDigest bytes;
  int invalid = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
    invalid |= high | low;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  if (invalid < 0) return false;
  digest = bytes;
  return true;
}

}  // namespace

bool ParseListDigest(std::string_view hex, TListDigest& digest) { return ParseDigest(hex, digest); }

// Made here digit by digit: a list of a million files makes a million.
std::wstring ListDigestHex(const TListDigest& digest) {
  static constexpr wchar_t Digits[] = L"0123456789abcdef";
  std::wstring hex(ListDigestDigits, L'0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    hex[2 * i] = Digits[digest[i] >> 4];
    hex[2 * i + 1] = Digits[digest[i] & 0xF];
  }
  return hex;
}

bool DigestMatches(const TListDigest& digest, std::wstring_view hexDigest) {
  TListDigest bytes;
  return ParseDigest(hexDigest, bytes) && bytes == digest;
}

}  // namespace hsum
