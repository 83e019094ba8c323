// listdigest.cc - reading and comparing a list's digests.
#include "lists/listdigest.h"

#include <vector>

#include "digest/idhash.h"

namespace hsum {
namespace {

// The value of a hexadecimal digit of either case; -1 for anything else.
template <typename TChar>
int HexValue(TChar c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

template <typename TChar>
bool ParseDigest(std::basic_string_view<TChar> hex, TListDigest& digest) {
  if (hex.size() != ListDigestDigits) return false;
  TListDigest bytes;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  digest = bytes;
  return true;
}

}  // namespace

bool IsHexDigit(char c) { return HexValue(c) >= 0; }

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
