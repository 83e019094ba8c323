// win32_process_test.cc - arguments, clock, locale and collation through the Win32 layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_testing.h"
#include "platform/win32/win32api.h"

namespace hsum::platform {
namespace {

using TTexts = std::vector<std::wstring>;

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

TEST(Win32ProcessTest, SortIgnoresCaseAndOrdersEqualTextsByCodeUnits) {
  const std::pair<TTexts, TTexts> cases[] = {
      {{}, {}},
      {{L"only"}, {L"only"}},
      {{L"b", L"a", L"C"}, {L"a", L"b", L"C"}},
      {{L"e0.bin", L"E64.bin", L"d 63.bin", L"B55.bin"},
       {L"B55.bin", L"d 63.bin", L"e0.bin", L"E64.bin"}},
      // Equal without regard to case: the upper-case code unit comes first.
      {{L"abc", L"ABC", L"aBc"}, {L"ABC", L"aBc", L"abc"}},
      {{L"x\\sub\\h.bin", L"x\\B.bin", L"x\\sub\\Deep\\i.bin"},
       {L"x\\B.bin", L"x\\sub\\Deep\\i.bin", L"x\\sub\\h.bin"}},
      {{L"\u00dcber", L"zebra", L"apple"}, {L"apple", L"\u00dcber", L"zebra"}},
  };
  for (const auto& [input, expected] : cases) {
    TTexts texts;
    for (const std::size_t i : OrderIgnoreCase(input)) texts.push_back(input[i]);
    EXPECT_EQ(texts, expected);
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
