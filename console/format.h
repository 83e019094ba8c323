// format.h - the texts of the console lines: numbers, byte counts, padding and
// shortened paths.
#ifndef HSUM_CONSOLE_FORMAT_H_
#define HSUM_CONSOLE_FORMAT_H_

#include <cstdint>
#include <string>

#include "targets/paths.h"

namespace hsum {

// The console line width where the screen's cannot be told, and the width
// of the banner's rules and of the sum list's lines.
inline constexpr int LineWidth = 79;

// A line width that shortens no path and pads no line: that of output that
// is no terminal, where every path stays whole.
inline constexpr int WholeWidth = 1 << 30;

// The widths of the paths in the per-file lines of a line width: after
// "Reading file: " the line comes out at the width; after "Error opening
// file: " it can reach one more (at LineWidth, 65 and 60).
inline constexpr int ReadingPathWidth(int width) { return width - 14; }
inline constexpr int ErrorPathWidth(int width) { return width - 19; }

// The transfer rate in MB/sec (one MB being 1048576 bytes) of bytes in ms
// milliseconds; a time below 2 ms counts as 1 ms, so it never divides by zero.
double TransferRate(std::int64_t bytes, std::int64_t ms);

struct TFormatSettings {
  std::wstring ThousandSeparator = L",";
  std::wstring DecimalSeparator = L".";
};

// The user's separators, read from the locale on the first call (at start-up),
// "," and "." where the locale gives none.
const TFormatSettings& UserFormatSettings();

// value rounded half away from zero to decimals digits, with the decimal
// separator, and grouped in thousands when grouped is true.
std::wstring FormatNumber(double value, int decimals, bool grouped,
                          const TFormatSettings& settings = UserFormatSettings());

// The text followed by blanks up to width characters; a longer text is
// returned unchanged.
std::wstring PadLine(const std::wstring& text, int width = LineWidth);

// The text left-justified in width characters; a longer text is not cut, and
// WholeWidth pads nothing.
std::wstring PadRight(const std::wstring& text, int width);

// The path made absolute and, when longer than width, shortened by replacing
// folder names with ".." from the right and collapsing runs of them into one
// "...". The name part and the drive (or POSIX root and first folder) always
// stay, so the result can still be longer than width. "<none>" and "-" (the
// standard input) stay as they are; the empty path is "''".
std::wstring FitPath(const std::wstring& path, int width);

// FitPath of a path that is already absolute, by the given rules.
std::wstring FitFullPath(const std::wstring& full, int width, TPathStyle style = HostPathStyle);

// A run's time, ms milliseconds, cut to the last digit shown as a clock
// would: seconds with one decimal below a minute ("4.2 s"), then minutes and
// whole seconds ("3 min 07 s"), then hours ("2 h 05 min 00 s").
std::wstring FormatDuration(std::int64_t ms,
                            const TFormatSettings& settings = UserFormatSettings());

// The count with a unit from B to TB: B and KB without decimals, MB with one,
// GB and TB with two; a unit takes over at 1000 of the next smaller one.
std::wstring FormatByteCount(std::int64_t count,
                             const TFormatSettings& settings = UserFormatSettings());

// A control character: below U+0020, or U+007F.
inline bool IsControlCharacter(wchar_t c) { return c < 0x20 || c == 0x7F; }

// The text with every control character replaced by "?", so that a file name
// can neither break a line nor drive the terminal.
std::wstring PrintableText(std::wstring text);

// A system error message without the periods, blanks and line ends (every
// character up to U+0020) at its end, so that it can close a line of our own.
std::wstring TrimErrorText(std::wstring text);

}  // namespace hsum

#endif  // HSUM_CONSOLE_FORMAT_H_
