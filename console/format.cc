// format.cc - numbers, byte counts, padding and shortened paths for the console.
#include "console/format.h"

#include <algorithm>
#include <cmath>

#include "platform/platform.h"
#include "targets/paths.h"

namespace hsum {
namespace {

std::wstring GroupDigits(const std::wstring& digits, const std::wstring& separator) {
  std::wstring grouped;
  const std::size_t count = digits.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) grouped += separator;
    grouped += digits[i];
  }
  return grouped;
}

// Shortens dir from the right, one folder name at a time, until it fits avail.
// Position 1 is never examined, so a drive, a UNC server name or the POSIX root
// with its first folder stays.
void ElideFolders(std::wstring& dir, std::int64_t avail, TPathStyle style) {
  const wchar_t delimiter = PathDelimiterOf(style);
  std::size_t lastCut = dir.size();  // 1-based position of the last delimiter
  for (std::size_t i = dir.size() - 1; static_cast<std::int64_t>(dir.size()) > avail && i > 1;
       --i) {
    if (dir[i - 1] == delimiter && dir[i - 2] != delimiter) {
      dir.replace(i, lastCut - 1 - i, L"..");
      lastCut = i;
    }
  }
}

// Collapses the elided folders into one "..." where the first two adjacent
// ".." stood; a single ".." is left alone.
void CollapseElisions(std::wstring& dir, TPathStyle style) {
  const std::wstring delimiter(1, PathDelimiterOf(style));
  const std::wstring pair = delimiter + L".." + delimiter + L"..";
  const std::wstring single = delimiter + L"..";
  const std::size_t first = dir.find(pair);
  // The elisions run from first to the end. The searches start there, since
  // the kept folder before them may begin with ".." itself ("/..cache/").
  int count = 0;
  for (;;) {
    if (const std::size_t at = dir.find(pair, first); at != std::wstring::npos) {
      dir.erase(at, pair.size());
    } else if (count == 0) {
      break;
    } else if (const std::size_t one = dir.find(single, first); one != std::wstring::npos) {
      dir.erase(one, single.size());
    } else {
      break;
    }
    ++count;
  }
  if (first != std::wstring::npos) dir.insert(first, delimiter + L"...");
}

}  // namespace

const TFormatSettings& UserFormatSettings() {
  static const TFormatSettings settings = [] {
    const platform::TNumberSeparators user = platform::UserNumberSeparators();
    TFormatSettings result;
    if (!user.Thousands.empty()) result.ThousandSeparator = user.Thousands;
    if (!user.Decimal.empty()) result.DecimalSeparator = user.Decimal;
    return result;
  }();
  return settings;
}

std::wstring FormatNumber(double value, int decimals, bool grouped,
                          const TFormatSettings& settings) {
  long double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const long double rounded = std::floor(std::fabs(static_cast<long double>(value)) * scale + 0.5L);
  const auto units = static_cast<unsigned long long>(rounded);
  const auto scaleUnits = static_cast<unsigned long long>(scale);
  std::wstring integer = std::to_wstring(units / scaleUnits);
  if (grouped) integer = GroupDigits(integer, settings.ThousandSeparator);
  std::wstring text = (value < 0 && units != 0 ? L"-" : L"") + integer;
  if (decimals > 0) {
    std::wstring fraction = std::to_wstring(units % scaleUnits);
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), L'0');
    text += settings.DecimalSeparator + fraction;
  }
  return text;
}

double TransferRate(std::int64_t bytes, std::int64_t ms) {
  const std::int64_t divisor = ms < 2 ? 1 : ms;
  return static_cast<double>(bytes) / 1048576.0 * 1000.0 / static_cast<double>(divisor);
}

std::wstring PadLine(const std::wstring& text, int width) { return PadRight(text, width); }

std::wstring PadRight(const std::wstring& text, int width) {
  if (static_cast<std::int64_t>(text.size()) >= width || width >= WholeWidth) return text;
  return text + std::wstring(static_cast<std::size_t>(width) - text.size(), L' ');
}

std::wstring FitPath(const std::wstring& path, int width) {
  // "-", the standard input, is no path either, and an empty name (a
  // script's empty variable) is shown as the shell would quote it.
  if (path == L"<none>" || path == L"-") return path;
  if (path.empty()) return L"''";
  return FitFullPath(ExpandPath(path), width);
}

std::wstring FitFullPath(const std::wstring& full, int width, TPathStyle style) {
  if (static_cast<std::int64_t>(full.size()) <= width) return full;
  std::wstring dir = FolderPart(full, style);
  const std::wstring name = NamePart(full, style);
  const std::int64_t avail = width - static_cast<std::int64_t>(name.size());
  if (dir.size() > 2) ElideFolders(dir, avail, style);
  if (static_cast<std::int64_t>(dir.size()) > avail) CollapseElisions(dir, style);
  // A one-letter folder grows when it becomes "..", and with no second elision
  // to collapse it with, the shortened path would be longer than the path.
  if (dir.size() + name.size() > full.size()) return full;
  return dir + name;
}

std::wstring FormatByteCount(std::int64_t count, const TFormatSettings& settings) {
  struct TUnit {
    std::int64_t Below;
    const wchar_t* Name;
    std::int64_t Divisor;
  };
  static constexpr TUnit Units[] = {
      {1024, L"B", 1},
      {1024000, L"KB", 1024},
      {1048576000, L"MB", 1048576},
      {1073741824000, L"GB", 1073741824},
  };
  TUnit unit{0, L"TB", 1099511627776};
  for (const TUnit& candidate : Units) {
    if (count < candidate.Below) {
      unit = candidate;
      break;
    }
  }
  const int decimals = unit.Divisor <= 1024 ? 0 : unit.Divisor < 1073741824 ? 1 : 2;
  const double value = static_cast<double>(count) / static_cast<double>(unit.Divisor);
  return FormatNumber(value, decimals, true, settings) + L" " + unit.Name;
}

std::wstring FormatDuration(std::int64_t ms, const TFormatSettings& settings) {
  if (ms < 60000) {
    const std::int64_t tenths = std::max<std::int64_t>(ms, 0) / 100;
    return std::to_wstring(tenths / 10) + settings.DecimalSeparator + std::to_wstring(tenths % 10) +
           L" s";
  }
  const auto twoDigits = [](std::int64_t value) {
    return (value < 10 ? L"0" : L"") + std::to_wstring(value);
  };
  const std::int64_t seconds = ms / 1000;
  const std::wstring secondsText = L" min " + twoDigits(seconds % 60) + L" s";
  if (seconds < 3600) return std::to_wstring(seconds / 60) + secondsText;
  return std::to_wstring(seconds / 3600) + L" h " + twoDigits(seconds / 60 % 60) + secondsText;
}

std::wstring PrintableText(std::wstring text) {
  for (wchar_t& c : text) {
    if (IsControlCharacter(c)) c = L'?';
  }
  return text;
}

std::wstring TrimErrorText(std::wstring text) {
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  return text;
}

}  // namespace hsum
