// format_test.cc - tests of the console line texts.
#include "app/format.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace hsum {
namespace {

TEST(FormatByteCountTest, ChoosesUnitAndDecimalsByThreshold) {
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

TEST(FormatNumberTest, RoundsHalfAwayFromZeroAndGroups) {
  const TFormatSettings settings;
  EXPECT_EQ(FormatNumber(0.05, 1, false, settings), L"0.1");
  EXPECT_EQ(FormatNumber(0.04, 1, false, settings), L"0.0");
  EXPECT_EQ(FormatNumber(-2.5, 0, false, settings), L"-3");
  EXPECT_EQ(FormatNumber(-0.01, 1, false, settings), L"0.0");
  EXPECT_EQ(FormatNumber(1234567.0, 0, true, settings), L"1,234,567");
  EXPECT_EQ(FormatNumber(1234567.0, 1, false, settings), L"1234567.0");
  EXPECT_EQ(FormatNumber(999.996, 2, true, settings), L"1,000.00");
}

TEST(PadLineTest, PadsToTheLineWidthAndNeverCuts) {
  EXPECT_EQ(PadLine(L""), std::wstring(79, L' '));
  EXPECT_EQ(PadLine(L"abc"), L"abc" + std::wstring(76, L' '));
  const std::wstring eighty(80, L'x');
  EXPECT_EQ(PadLine(eighty), eighty);
}

struct TFitCase {
  int Width;
  const wchar_t* Expected;
};

TEST(FitPathTest, ElidesFoldersFromTheRightAndCollapsesThem) {
  if constexpr (platform::IsWindows) {
    const std::wstring path =
        L"C:\\Data\\Projects\\Archive2009\\Measurements\\Run-0042\\results.dat";
    const TFitCase cases[] = {
        {62, L"C:\\Data\\Projects\\Archive2009\\Measurements\\Run-0042\\results.dat"},
        {40, L"C:\\Data\\Projects\\..\\..\\..\\results.dat"},
        {30, L"C:\\..\\..\\..\\..\\..\\results.dat"},
        {20, L"C:\\...\\results.dat"},
    };
    for (const auto& c : cases) EXPECT_EQ(FitPath(path, c.Width), c.Expected) << c.Width;
    // The server name of a UNC path stays.
    EXPECT_EQ(FitPath(L"\\\\server\\share\\dir1\\dir2\\file.txt", 20),
              L"\\\\server\\...\\file.txt");
  } else {
    const std::wstring path = L"/Data/Projects/Archive2009/Measurements/Run-0042/results.dat";
    const TFitCase cases[] = {
        {60, L"/Data/Projects/Archive2009/Measurements/Run-0042/results.dat"},
        {59, L"/Data/Projects/Archive2009/Measurements/../results.dat"},
        {40, L"/Data/Projects/../../../results.dat"},
        {30, L"/Data/../../../../results.dat"},
        // The root and the first folder stay, so the result can exceed the width.
        {20, L"/Data/.../results.dat"},
    };
    for (const auto& c : cases) EXPECT_EQ(FitPath(path, c.Width), c.Expected) << c.Width;
  }
}

TEST(FitPathTest, KeepsNameAndLoneElision) {
  if constexpr (platform::IsWindows) {
    EXPECT_EQ(FitPath(L"C:\\one\\file.txt", 10), L"C:\\..\\file.txt");
    EXPECT_EQ(FitPath(L"C:\\x\\.\\y\\..\\z.txt", 40), L"C:\\x\\z.txt");
  } else {
    EXPECT_EQ(FitPath(L"/one/two/file.txt", 10), L"/one/../file.txt");
    EXPECT_EQ(FitPath(L"/a/" + std::wstring(30, L'n'), 10), L"/a/" + std::wstring(30, L'n'));
    EXPECT_EQ(FitPath(L"/x/./y/../z.txt", 40), L"/x/z.txt");
  }
  EXPECT_EQ(FitPath(L"<none>", 2), L"<none>");
}

TEST(PrintableTextTest, ReplacesControlCharactersOnly) {
  std::wstring name = L"a\nb\rc\x1b[d";
  name += L'\x7f';
  name += L'\0';
  name += L"\u00fc.txt";
  EXPECT_EQ(PrintableText(name), L"a?b?c?[d??\u00fc.txt");
}

TEST(TrimErrorTextTest, DropsTrailingPeriodsBlanksAndLineEnds) {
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

// Found by fuzz/path_fuzz.cc: ".." is longer than a one-letter folder, and a
// lone elision is not collapsed, so the shortened path came out longer.
TEST(FitPathTest, NeverLongerThanThePath) {
  if (platform::IsWindows) GTEST_SKIP() << "these cases use the POSIX delimiter and root";
  EXPECT_EQ(FitPath(L"/aaaa/b/name", 8), L"/aaaa/b/name");
  EXPECT_EQ(FitPath(L"/aaaa/b/c/d/name", 8), L"/aaaa/.../name");
}

// Found by fuzz/path_fuzz.cc: a kept first folder beginning with ".." was taken
// for an elision, erased, and the "..." then inserted past the end (a throw).
TEST(FitPathTest, FirstFolderBeginningWithDotsStays) {
  if (platform::IsWindows) GTEST_SKIP() << "these cases use the POSIX delimiter and root";
  EXPECT_EQ(FitPath(L"/..cache/a/b/c/file", 5), L"/..cache/.../file");
  EXPECT_EQ(FitPath(L"/.../a/b/file", 5), L"/.../.../file");
  EXPECT_EQ(FitPath(L"/..x/abc/file", 5), L"/..x/../file");
}

}  // namespace
}  // namespace hsum
