// listdigest.h - an MD5 digest as a sum list gives it: 32 hexadecimal digits,
// kept as its 16 bytes.
#ifndef HSUM_LISTS_LISTDIGEST_H_
#define HSUM_LISTS_LISTDIGEST_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hsum {

// An MD5 digest as a list gives it: its 16 bytes.
using TListDigest = std::array<std::uint8_t, 16>;

// The hexadecimal digits of a digest in a list's line.
inline constexpr std::size_t ListDigestDigits = 32;

// The value of each byte as a hexadecimal digit of either case, -1 for a byte
// that is none: a list of a million lines has 32 million digits, and a table
// has no branch for random digits to mispredict.
inline constexpr std::array<std::int8_t, 256> HexDigitValues = [] {
  std::array<std::int8_t, 256> values{};
  for (int c = 0; c < 256; ++c) {
    values[static_cast<std::size_t>(c)] =
        static_cast<std::int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1);
  }
  return values;
}();

// True for a hexadecimal digit of either case.
inline bool IsHexDigit(char c) { return HexDigitValues[static_cast<unsigned char>(c)] >= 0; }

// The digest that hex spells, in digits of either case. False, leaving digest
// alone, unless hex is exactly ListDigestDigits hexadecimal digits.
bool ParseListDigest(std::string_view hex, TListDigest& digest);

// The digest as 32 lower-case hexadecimal digits, the form in which the driver
// holds a file's digest (RunState.DigestHex).
std::wstring ListDigestHex(const TListDigest& digest);

// True when hexDigest, as the driver gives it, is this digest: compared as
// bytes, so that no text is made of the list's digest.
bool DigestMatches(const TListDigest& digest, std::wstring_view hexDigest);

}  // namespace hsum

#endif  // HSUM_LISTS_LISTDIGEST_H_
