// bytecount_fuzz.cc - fuzzes the number and byte-count texts of the console lines.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/format.h"
#include "fuzz/fuzz_input.h"

namespace {

using hsum::fuzz::DescribeText;
using hsum::fuzz::Expect;

// Fixed separators of the kinds locales give: the C locale's, the German, a
// no-break space, a blank, and a two-character pair that no digit can mimic.
const hsum::TFormatSettings Settings[] = {
    {L",", L"."}, {L".", L","}, {L"\u00a0", L","}, {L" ", L"."}, {L"'", L"\u066b"}, {L"--", L"::"},
};

struct TParsedNumber {
  bool Valid = false;
  bool Negative = false;
  std::wstring IntegerDigits;
  std::wstring FractionDigits;
};

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool StartsAt(const std::wstring& text, std::size_t at, const std::wstring& part) {
  return !part.empty() && text.compare(at, part.size(), part) == 0;
}

// Reads "-"? digits in groups of three behind thousand separators (when
// grouped), then the decimal separator and exactly decimals digits.
TParsedNumber ParseNumber(const std::wstring& text, int decimals, bool grouped,
                          const hsum::TFormatSettings& settings) {
  TParsedNumber parsed;
  std::size_t i = 0;
  if (i < text.size() && text[i] == L'-') {
    parsed.Negative = true;
    ++i;
  }
  std::size_t groupLength = 0;
  bool sawSeparator = false;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      parsed.IntegerDigits += text[i];
      ++groupLength;
    } else if (grouped && StartsAt(text, i, settings.ThousandSeparator)) {
      // The first group has one to three digits, every later one three.
      if (groupLength == 0 || groupLength > 3 || (sawSeparator && groupLength != 3)) return parsed;
      sawSeparator = true;
      groupLength = 0;
      i += settings.ThousandSeparator.size() - 1;
    } else {
      break;
    }
  }
  if (parsed.IntegerDigits.empty() || (sawSeparator && groupLength != 3) ||
      (grouped && !sawSeparator && groupLength > 3))
    return parsed;
  if (parsed.IntegerDigits.size() > 1 && parsed.IntegerDigits[0] == L'0') return parsed;
  if (decimals > 0) {
    if (!StartsAt(text, i, settings.DecimalSeparator)) return parsed;
    i += settings.DecimalSeparator.size();
    for (; i < text.size() && IsDigit(text[i]); ++i) parsed.FractionDigits += text[i];
    if (parsed.FractionDigits.size() != static_cast<std::size_t>(decimals)) return parsed;
  }
  parsed.Valid = i == text.size();
  return parsed;
}

long double ValueOf(const TParsedNumber& parsed) {
  long double value = std::stold(parsed.IntegerDigits + L"." + parsed.FractionDigits + L"0");
  return parsed.Negative ? -value : value;
}

void CheckNumber(double value, int decimals, bool grouped, const hsum::TFormatSettings& settings,
                 const std::string& context) {
  const std::wstring text = hsum::FormatNumber(value, decimals, grouped, settings);
  const std::string detail = context + "\ntext " + DescribeText(text);
  const TParsedNumber parsed = ParseNumber(text, decimals, grouped, settings);
  Expect(parsed.Valid, "digits and separators only, in their places", detail);
  long double unit = 1;
  for (int i = 0; i < decimals; ++i) unit /= 10;
  const long double shown = ValueOf(parsed);
  // Rounded to the last digit shown; the slack covers the rounding of value
  // itself and of the scaling.
  const long double error = std::fabs(shown - static_cast<long double>(value));
  Expect(error <= unit / 2 + std::fabs(static_cast<long double>(value)) * 1e-15L + 1e-12L,
         "the text is the value rounded to the decimals", detail);
  Expect(!parsed.Negative || value < 0, "only a negative value has a minus sign", detail);
  Expect(!parsed.Negative || shown != 0, "zero has no minus sign", detail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hsum::fuzz::TFuzzInput input(data, size);
  const auto count = input.Take<std::int64_t>();
  const auto rawValue = input.Take<double>();
  const auto choice = input.Take<std::uint8_t>();
  const hsum::TFormatSettings& settings = Settings[choice % std::size(Settings)];
  const int decimals = (choice >> 3) % 7;
  const bool grouped = (choice & 0x80) != 0;

  // Byte counts: every int64, unit chosen by the thresholds.
  const std::wstring text = hsum::FormatByteCount(count, settings);
  const std::string detail = "count " + std::to_string(count) + "\ntext " + DescribeText(text);
  const std::size_t blank = text.rfind(L' ');
  Expect(blank != std::wstring::npos, "a byte count ends in a unit", detail);
  const std::wstring unitName = text.substr(blank + 1);
  struct TUnit {
    const wchar_t* Name;
    std::int64_t Divisor;
    int Decimals;
  };
  const TUnit unit = count < 1024              ? TUnit{L"B", 1, 0}
                     : count < 1024000LL       ? TUnit{L"KB", 1024, 0}
                     : count < 1048576000LL    ? TUnit{L"MB", 1048576, 1}
                     : count < 1073741824000LL ? TUnit{L"GB", 1073741824, 2}
                                               : TUnit{L"TB", 1099511627776LL, 2};
  Expect(unitName == unit.Name, "the unit is chosen by the thresholds", detail);
  const TParsedNumber parsed = ParseNumber(text.substr(0, blank), unit.Decimals, true, settings);
  Expect(parsed.Valid, "a byte count is digits and separators only", detail);
  Expect(!parsed.Negative || count < 0, "only a negative count has a minus sign", detail);
  const long double exact =
      static_cast<long double>(count) / static_cast<long double>(unit.Divisor);
  long double step = 1;
  for (int i = 0; i < unit.Decimals; ++i) step /= 10;
  Expect(std::fabs(ValueOf(parsed) - exact) <= step / 2 + std::fabs(exact) * 1e-15L,
         "the byte count shows the count in its unit", detail);

  // Plain numbers: finite values whose scaled digits fit in 64 bits.
  if (std::isfinite(rawValue)) {
    const double value = std::fmod(rawValue, 1e12);
    CheckNumber(value, decimals, grouped, settings,
                "value " + std::to_string(value) + " decimals " + std::to_string(decimals) +
                    " grouped " + std::to_string(grouped));
  }
  return 0;
}
