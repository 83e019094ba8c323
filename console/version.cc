// version.cc - the release date and the texts built from it.
#include "console/version.h"

#include <cstdint>

namespace hsum {
namespace {

// The release date is kept scrambled in the program's data, each value combined
// with a mask of its own width, and restored once at start-up.
constexpr std::uint16_t YearMask = 0xA53C;
constexpr std::uint8_t MonthMask = 0x5A;
constexpr std::uint8_t DayMask = 0xC3;
const volatile std::uint16_t MaskedReleaseYear = 2026 ^ YearMask;
const volatile std::uint8_t MaskedReleaseMonth = 12 ^ MonthMask;
const volatile std::uint8_t MaskedReleaseDay = 15 ^ DayMask;

struct TReleaseDate {
  std::uint16_t ReleaseYear;
  std::uint8_t ReleaseMonth;
  std::uint8_t ReleaseDay;
};

const TReleaseDate ReleaseDate = {
    static_cast<std::uint16_t>(MaskedReleaseYear ^ YearMask),
    static_cast<std::uint8_t>(MaskedReleaseMonth ^ MonthMask),
    static_cast<std::uint8_t>(MaskedReleaseDay ^ DayMask),
};

std::wstring ZeroPadded(unsigned value, std::size_t digits) {
  std::wstring text = std::to_wstring(value);
  if (text.size() < digits) text.insert(0, digits - text.size(), L'0');
  return text;
}

}  // namespace

std::wstring VersionString() {
  return L"R" + ZeroPadded(ReleaseDate.ReleaseYear, 4) + L"." +
         ZeroPadded(ReleaseDate.ReleaseMonth, 2) + ZeroPadded(ReleaseDate.ReleaseDay, 2);
}

std::wstring TitleVersionLine(const std::wstring& title) { return title + L" " + VersionString(); }

std::wstring CopyrightNotice() {
  return L"Copyright (c) 2026 Hulmer Software. All rights reserved.";
}

std::wstring ContactAddress() { return L"hsum@hulmer.example"; }

}  // namespace hsum
