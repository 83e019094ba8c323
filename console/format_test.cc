// format_test.cc - tests of the console line texts.
#include "console/format.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/platform.h"

namespace hsum {
namespace {

// Checks the exact texts of the console formatters, largely by running tables of inputs and
// expected strings through one function. The number, byte count and duration tests pass their
// separators explicitly, so the user's locale cannot change a result. The path tests name the rule
// set for FitFullPath, while FitPath expands by the host's rules and is tested per platform.
TEST(FormatByteCountTest, ChoosesUnitAndDecimalsByThreshold) {
  // From KB on, a unit ends at 1000 of itself, not 1024: 1048576000 is 1000 MB, so it moves on to
  // GB, where 1048576000 / 1073741824 = 0.977 gives 0.98. 1023999 is still below the KB limit, and
  // its 999.999 rounds up to 1,000.
  const struct {
    std::int64_t Count;
    const wchar_t* Expected;
  } cases[] = {
      {0, L"0 B"},
      {1023, L"1,023 B"},
      {1024, L"1 KB"},
      {2560, L"3 KB"},  // 2.5 rounds away from zero
      {1023999, L"1,000 KB"},
      {1024000, L"1.0 MB"},
      {1048576000, L"0.98 GB"},
      {5LL * 1073741824 + 1073741824 / 2, L"5.50 GB"},
      {1073741824000, L"0.98 TB"},
      {1099511627776LL * 1500, L"1,500.00 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatByteCount(c.Count, TFormatSettings{}), c.Expected);
}

TEST(FormatByteCountTest, UsesTheUsersSeparators) {
  const TFormatSettings german{L".", L","};
  EXPECT_EQ(FormatByteCount(1023, german), L"1.023 B");
  EXPECT_EQ(FormatByteCount(1024000, german), L"1,0 MB");
  EXPECT_EQ(FormatByteCount(1048576000, german), L"0,98 GB");
}

TEST(FormatDurationTest, SecondsThenMinutesThenHoursCutAsAClock) {
  // Digits are cut, not rounded: 4250 ms is 42 whole tenths, hence 4.2, and 187999 ms is 187 whole
  // seconds, 3 min 07 s.
  const struct {
    std::int64_t Ms;
    const wchar_t* Expected;
  } cases[] = {
      {0, L"0.0 s"},
      {99, L"0.0 s"},
      {4250, L"4.2 s"},
      {59999, L"59.9 s"},
      {60000, L"1 min 00 s"},
      {187999, L"3 min 07 s"},
      {3599999, L"59 min 59 s"},
      {3600000, L"1 h 00 min 00 s"},
      {7500000, L"2 h 05 min 00 s"},
      {360000000, L"100 h 00 min 00 s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.Ms, TFormatSettings{}), c.Expected);
  EXPECT_EQ(FormatDuration(4250, TFormatSettings{L".", L","}), L"4,2 s");
}

TEST(FormatNumberTest, RoundsHalfAwayFromZeroAndGroups) {
  const TFormatSettings settings;
  EXPECT_EQ(FormatNumber(0.05, 1, false, settings), L"0.1");
  EXPECT_EQ(FormatNumber(0.04, 1, false, settings), L"0.0");
  EXPECT_EQ(FormatNumber(-2.5, 0, false, settings), L"-3");
  // The value rounds to zero units, and the sign is dropped with them, so no "-0.0" appears.
  EXPECT_EQ(FormatNumber(-0.01, 1, false, settings), L"0.0");
  EXPECT_EQ(FormatNumber(1234567.0, 0, true, settings), L"1,234,567");
  EXPECT_EQ(FormatNumber(1234567.0, 1, false, settings), L"1234567.0");
  // Rounding comes before grouping: 99999.6 hundredths become 100000, and the carry creates the
  // fourth digit that needs a separator.
  EXPECT_EQ(FormatNumber(999.996, 2, true, settings), L"1,000.00");
}

TEST(TransferRateTest, MegabytesPerSecondWithAtLeastOneMillisecond) {
  // Times below 2 ms, zero and negative ones included, divide by 1: 3 MB then gives 3 * 1000 / 1 =
  // 3000.
  struct TCase {
    std::int64_t Bytes, Ms;
    double Rate;
  } cases[] = {
      {1048576, 1000, 1.0},  {1048576, 500, 2.0},  {3145728, 1, 3000.0}, {3145728, 0, 3000.0},
      {3145728, -5, 3000.0}, {3145728, 2, 1500.0}, {0, 0, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(TransferRate(c.Bytes, c.Ms), c.Rate) << c.Bytes << " " << c.Ms;
  }
}

TEST(PadLineTest, PadsToTheLineWidthAndNeverCuts) {
  EXPECT_EQ(PadLine(L""), std::wstring(79, L' '));
  EXPECT_EQ(PadLine(L"abc"), L"abc" + std::wstring(76, L' '));
  const std::wstring eighty(80, L'x');
  EXPECT_EQ(PadLine(eighty), eighty);
}

struct TFitCase {
  TPathStyle Style;
  const wchar_t* Path;
  int Width;
  const wchar_t* Expected;
};

// Both rule sets, whatever the build: FitFullPath takes absolute paths as they
// are, without expanding them on the host.
TEST(FitPathTest, ElidesFoldersFromTheRightAndCollapsesThem) {
  const wchar_t* windows = L"C:\\Data\\Projects\\Archive2009\\Measurements\\Run-0042\\results.dat";
  const wchar_t* posix = L"/Data/Projects/Archive2009/Measurements/Run-0042/results.dat";
  // At width 40 the 11-character name leaves 29 for the Windows folders. Turning Run-0042,
  // Measurements and Archive2009 into ".." takes the folder part from 51 to 45, 35 and 26, which
  // fits. At width 20 only 9 are left; eliding stops at 18, so the run becomes one "...".
  const TFitCase cases[] = {
      {psWindows, windows, 62, windows},
      {psWindows, windows, 40, L"C:\\Data\\Projects\\..\\..\\..\\results.dat"},
      {psWindows, windows, 30, L"C:\\..\\..\\..\\..\\..\\results.dat"},
      {psWindows, windows, 20, L"C:\\...\\results.dat"},
      // The server name of a UNC path stays.
      {psWindows, L"\\\\server\\share\\dir1\\dir2\\file.txt", 20, L"\\\\server\\...\\file.txt"},
      // A single elision is not collapsed, even when the result stays too long.
      {psWindows, L"C:\\one\\file.txt", 10, L"C:\\..\\file.txt"},
      {psPosix, posix, 60, posix},
      {psPosix, posix, 59, L"/Data/Projects/Archive2009/Measurements/../results.dat"},
      {psPosix, posix, 40, L"/Data/Projects/../../../results.dat"},
      {psPosix, posix, 30, L"/Data/../../../../results.dat"},
      // The root and the first folder stay, so the result can exceed the width.
      {psPosix, posix, 20, L"/Data/.../results.dat"},
      {psPosix, L"/one/two/file.txt", 10, L"/one/../file.txt"},
      {psPosix, L"/a/nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", 10, L"/a/nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
      {psPosix, L"/a\\b/c\\d/e/f", 4, L"/a\\b/.../f"},
      // Found by fuzz/path_fuzz.cc: ".." is longer than a one-letter folder,
      // and a lone elision is not collapsed, so the path came out longer.
      {psPosix, L"/aaaa/b/name", 8, L"/aaaa/b/name"},
      {psPosix, L"/aaaa/b/c/d/name", 8, L"/aaaa/.../name"},
      // Found by fuzz/path_fuzz.cc: a kept first folder beginning with ".."
      // was taken for an elision, erased, and "..." inserted past the end.
      {psPosix, L"/..cache/a/b/c/file", 5, L"/..cache/.../file"},
      {psPosix, L"/.../a/b/file", 5, L"/.../.../file"},
      {psPosix, L"/..x/abc/file", 5, L"/..x/../file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitFullPath(c.Path, c.Width, c.Style), c.Expected) << c.Path << " " << c.Width;
  }
}

TEST(FitPathTest, ExpandsFirstAndKeepsNone) {
  // Both branches must compile on each platform, as this is no template, but just the host's one
  // runs.
  if constexpr (platform::IsWindows) {
    EXPECT_EQ(FitPath(L"C:\\x\\.\\y\\..\\z.txt", 40), L"C:\\x\\z.txt");
  } else {
    EXPECT_EQ(FitPath(L"/x/./y/../z.txt", 40), L"/x/z.txt");
  }
  // The marker is returned before expansion and fitting, so a width of 2 leaves its 6 characters
  // whole.
  EXPECT_EQ(FitPath(L"<none>", 2), L"<none>");
}

TEST(PrintableTextTest, ReplacesControlCharactersOnly) {
  std::wstring name = L"a\nb\rc\x1b[d";
  name += L'\x7f';
  // Appended as a single character, because a string literal added as a pointer would end at the
  // null.
  name += L'\0';
  name += L"\u00fc.txt";
  EXPECT_EQ(PrintableText(name), L"a?b?c?[d??\u00fc.txt");
}

TEST(TrimErrorTextTest, DropsTrailingPeriodsBlanksAndLineEnds) {
  // Trimming runs back from the end to the first character that is neither a period nor at or
  // below U+0020, so inner ones stay and a text of nothing else becomes empty.
  const struct {
    const wchar_t* Text;
    const wchar_t* Expected;
  } cases[] = {
      {L"No such file or directory", L"No such file or directory"},
      {L"Access is denied.\r\n", L"Access is denied"},
      {L"x . \t", L"x"},
      {L"Disk full...\n\n", L"Disk full"},
      {L"Unknown error 5.", L"Unknown error 5"},
      {L"a.b c\td\ne", L"a.b c\td\ne"},
      {L"Bell\a\x01", L"Bell"},
      {L" .\r\n", L""},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimErrorText(c.Text), c.Expected);
}

}  // namespace
}  // namespace hsum
