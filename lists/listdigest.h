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

// True for a hexadecimal digit of either case.
bool IsHexDigit(char c);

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
