// win32_process_test.cc - arguments, clock, locale and collation through the Win32 layer.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/win32_testing.h"
#include "platform/win32/win32api.h"

namespace hsum::platform {
namespace {

// How the text is split is the splitter's own table of known answers; here
// only that Windows hands over one text, and that it names the program.
TEST(Win32ProcessTest, CommandLineIsOneTextThatNamesTheProgram) {
  EXPECT_TRUE(ArgumentList().empty());
  const std::optional<std::wstring> commandLine = CommandLineText();
  ASSERT_TRUE(commandLine.has_value());
  EXPECT_NE(commandLine->find(L"hsum_tests"), std::wstring::npos) << Printable(*commandLine);
}

TEST(Win32ProcessTest, TickCountIsTheSystemTickCounter) {
  const DWORD before = ::GetTickCount();
  const std::uint32_t tick = TickCount();
  const DWORD after = ::GetTickCount();
  // Unsigned differences stay right across the wrap at 2^32.
  EXPECT_LE(static_cast<std::uint32_t>(tick - before), static_cast<std::uint32_t>(after - before));
}

TEST(Win32ProcessTest, NumberSeparatorsFollowTheThreadLocale) {
  struct TCase {
    WORD Language;
    std::wstring Thousands, Decimal;
  } cases[] = {
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), L",", L"."},
      {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), L".", L","},
  };
  const LCID saved = ::GetThreadLocale();
  for (const auto& c : cases) {
    ASSERT_TRUE(::SetThreadLocale(MAKELCID(c.Language, SORT_DEFAULT)));
    const TNumberSeparators separators = UserNumberSeparators();
    EXPECT_EQ(separators.Thousands, c.Thousands) << c.Language;
    EXPECT_EQ(separators.Decimal, c.Decimal) << c.Language;
  }
  ::SetThreadLocale(saved);
}

// The order of whole paths, with its ties, is the path store's to test; here
// the collation alone: letter case ignored, and the locale's order beyond
// code points.
TEST(Win32ProcessTest, CollationIgnoresCaseAndFollowsTheLocale) {
  struct TCase {
    std::wstring A, B;
    int Sign;
  } cases[] = {
      {L"a", L"b", -1},
      {L"b", L"C", -1},
      {L"abc", L"ABC", 0},
      {L"aBc", L"abc", 0},
      {L"B55.bin", L"d 63.bin", -1},
      {L"d 63.bin", L"e0.bin", -1},
      {L"e0.bin", L"E64.bin", -1},
      {L"x\\B.bin", L"x\\sub\\Deep\\i.bin", -1},
      {L"x\\sub\\Deep\\i.bin", L"x\\sub\\h.bin", -1},
      {L"apple", L"\u00dcber", -1},
      {L"\u00dcber", L"zebra", -1},
  };
  const auto sign = [](int value) { return (value > 0) - (value < 0); };
  EXPECT_FALSE(CollatesByCodePoint());
  for (const auto& c : cases) {
    std::wstring keyA, keyB;
    for (const wchar_t ch : c.A) keyA += CollationKeyChar(ch);
    for (const wchar_t ch : c.B) keyB += CollationKeyChar(ch);
    EXPECT_EQ(sign(CompareCollationKeys(keyA, keyB)), c.Sign)
        << Printable(c.A) << " / " << Printable(c.B);
    EXPECT_EQ(sign(CompareCollationKeys(keyB, keyA)), -c.Sign)
        << Printable(c.B) << " / " << Printable(c.A);
  }
}

TEST(Win32ProcessTest, SameTextIgnoresCaseOnly) {
  struct TCase {
    std::wstring A, B;
    bool Same;
  } cases[] = {
      {L"", L"", true},
      {L"out", L"OUT", true},
      {L"Sums.TXT", L"sums.txt", true},
      {L"\u00e4rger", L"\u00c4RGER", true},
      {L"s", L"", false},
      {L"a", L"\u00e4", false},
      {L"abc", L"abd", false},
      {L"abc", L"abcd", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameTextIgnoreCase(c.A, c.B), c.Same) << Printable(c.A) << " / " << Printable(c.B);
    EXPECT_EQ(SameTextIgnoreCase(c.B, c.A), c.Same) << Printable(c.B) << " / " << Printable(c.A);
  }
}

}  // namespace
}  // namespace hsum::platform
