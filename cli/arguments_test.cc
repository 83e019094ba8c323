// arguments_test.cc - the program's arguments and what makes one a switch.
#include "cli/arguments.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace hsum {
namespace {

TEST(SplitCommandLineTest, WindowsQuotingRules) {
  struct TCase {
    std::wstring Text;
    TArguments Arguments;
  } cases[] = {
      // A quoted run keeps its blanks and may sit anywhere in an argument; the
      // marks themselves never end up in it.
      {L"hsum.exe \"my dir\" /s", {L"my dir", L"/s"}},
      {L"hsum.exe ab\"c d\"e", {L"abc de"}},
      {L"hsum.exe \" \"", {L" "}},
      {L"hsum.exe \"a\tb\x01\"", {L"a\tb\x01"}},
      {L"hsum.exe a\"\"b", {L"ab"}},
      {L"\"C:\\Program Files\\hsum.exe\" -s x", {L"-s", L"x"}},
      // A stray mark opens a run that the end of the text closes.
      {L"hsum.exe \"a b", {L"a b"}},
      {L"hsum.exe x a\"b c", {L"x", L"ab c"}},
      {L"hsum.exe a\" b\" c\"", {L"a b", L"c"}},
      // A backslash is an ordinary character, also before a quotation mark.
      {L"hsum.exe \"C:\\my dir\\\" /s", {L"C:\\my dir\\", L"/s"}},
      {L"hsum.exe a\\\"b c\"", {L"a\\b c"}},
      {L"hsum.exe a\\\\\"b\" \\\\server\\share", {L"a\\\\b", L"\\\\server\\share"}},
      // Every character at or below U+0020 separates arguments; U+007F does not.
      {L"hsum.exe\ta\t\tb", {L"a", L"b"}},
      {L"hsum.exe a\001b\040", {L"a", L"b"}},
      {L"hsum.exe a\r\nb\037c\177d", {L"a", L"b", L"c\177d"}},
      {L"hsum.exe a   ", {L"a"}},
      {L"  hsum.exe   a  b  ", {L"a", L"b"}},
      // A pair of quotation marks between arguments is passed over; one that
      // ends the text, or a lone mark there, gives the empty argument that
      // ends the list.
      {L"hsum.exe \"\" a", {L"a"}},
      {L"hsum.exe a \"\" b", {L"a", L"b"}},
      {L"hsum.exe a \"\"\"\" \"\" b", {L"a", L"b"}},
      {L"hsum.exe a \"\"", {L"a"}},
      {L"hsum.exe a \"", {L"a"}},
      {L"hsum.exe a \"\"\"", {L"a"}},
      {L"hsum.exe", {}},
      {L"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.Text), c.Arguments) << c.Text;
}

TEST(SwitchTest, OnlyTheFirstCharacterMakesASwitch) {
  EXPECT_TRUE(IsSwitchArgument(L"-"));
  EXPECT_TRUE(IsSwitchArgument(L"-x-"));
  EXPECT_FALSE(IsSwitchArgument(L"x-"));
  EXPECT_FALSE(IsSwitchArgument(L""));
  EXPECT_FALSE(IsSwitchArgument(L" -x"));
  EXPECT_TRUE(MatchesSwitchName(L"", L""));
  EXPECT_TRUE(MatchesSwitchName(L"Ab", L"aBc"));
  EXPECT_FALSE(MatchesSwitchName(L"abc", L"ab"));
}

TEST(ProgramArgumentsTest, EveryShellArgumentCountsEmptyOnesToo) {
  if (platform::CommandLineText()) GTEST_SKIP() << "this system hands over one command line";
  std::vector<std::string> texts = {"hsum", "-out:x.md5", "a", "", "b"};
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  platform::StartProcess(static_cast<int>(argv.size()), argv.data());

  EXPECT_EQ(ProgramArguments(), (TArguments{L"-out:x.md5", L"a", L"", L"b"}));

  char program[] = "hsum";
  char* restored[] = {program};
  platform::StartProcess(1, restored);
}

}  // namespace
}  // namespace hsum
