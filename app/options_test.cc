// options_test.cc - reading the command line into the options record.
#include "app/options.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace hsum {
namespace {

TEST(ReadOptionsTest, SwitchesMatchByPrefixAndStandAnywhere) {
  TOptions options;
  ASSERT_EQ(ReadOptions({L"a", L"-silent", L"-OUT:List.txt", L"b", L"-j:3", L"-Format:md5sum",
                         L"-quiet", L"-missingOK", L"-root:/r", L"-files:names", L"-check:c"},
                        options),
            L"");
  EXPECT_EQ(options.Targets, (TArguments{L"a", L"b"}));
  EXPECT_TRUE(options.Recursive);
  EXPECT_EQ(options.ListFile, L"List.txt");
  EXPECT_EQ(options.Workers, 3);
  EXPECT_EQ(options.Format, ofMd5sum);
  EXPECT_TRUE(options.Quiet);
  EXPECT_TRUE(options.MissingOk);
  EXPECT_EQ(options.Root, L"/r");
  EXPECT_EQ(options.NamesFile, L"names");
  EXPECT_EQ(options.CheckList, L"c");
  EXPECT_EQ(options.Query, qNone);
}

TEST(ReadOptionsTest, DashIsStandardInputAndDoubleDashEndsTheSwitches) {
  TOptions options;
  ASSERT_EQ(ReadOptions({L"-", L"-s", L"--", L"-file.bin", L"--", L"-"}, options), L"");
  EXPECT_EQ(options.Targets, (TArguments{L"-", L"-file.bin", L"--", L"-"}));
  EXPECT_TRUE(options.Recursive);
}

TEST(ReadOptionsTest, AllIsItsOwnSwitchBesideS) {
  struct TCase {
    TArguments Arguments;
    bool Recursive, AllFolders;
  } cases[] = {
      {{L"d", L"-s"}, true, false},
      {{L"d", L"-all"}, false, true},
      {{L"-all", L"d", L"-s"}, true, true},
      {{L"d"}, false, false},
  };
  for (const TCase& c : cases) {
    TOptions options;
    ASSERT_EQ(ReadOptions(c.Arguments, options), L"");
    EXPECT_EQ(options.Targets, TArguments{L"d"});
    EXPECT_EQ(options.Recursive, c.Recursive);
    EXPECT_EQ(options.AllFolders, c.AllFolders);
  }
}

TEST(ReadOptionsTest, HelpAndVersionAreQueries) {
  for (const auto& [argument, query] : {std::pair<std::wstring, TQuery>{L"--help", qHelp},
                                        {L"-h", qHelp},
                                        {L"-?", qHelp},
                                        {L"--version", qVersion}}) {
    TOptions options;
    EXPECT_EQ(ReadOptions({L"x", argument}, options), L"");
    EXPECT_EQ(options.Query, query);
  }
}

TEST(ReadOptionsTest, ArgumentsThatCannotBeUsedAreRefusedWithOneLine) {
  const std::wstring seeHelp = L" (hsum --help lists the switches)";
  struct TCase {
    TArguments Arguments;
    std::wstring Error;
  } cases[] = {
      {{L"-c", L"l"}, L"Unknown switch: -c" + seeHelp},
      {{L"--check", L"l"}, L"Unknown switch: --check" + seeHelp},
      {{L"-check", L"l"}, L"Unknown switch: -check" + seeHelp},
      {{L"-bogus"}, L"Unknown switch: -bogus" + seeHelp},
      {{L"-format:nope"}, L"Invalid switch: -format:nope" + seeHelp},
      {{L"-j:0"}, L"Invalid switch: -j:0" + seeHelp},
      {{L"-j:65"}, L"Invalid switch: -j:65" + seeHelp},
      {{L"-files:"}, L"Invalid switch: -files:" + seeHelp},
      {{L"-out:a", L"-out:b"}, L"Conflicting switches: -out:a -out:b" + seeHelp},
      {{L"-j:2", L"x", L"-j:3"}, L"Conflicting switches: -j:2 -j:3" + seeHelp},
  };
  for (const TCase& c : cases) {
    TOptions options;
    EXPECT_EQ(ReadOptions(c.Arguments, options), c.Error);
  }
  // The same value twice is no conflict.
  TOptions options;
  EXPECT_EQ(ReadOptions({L"-out:a", L"-OUT:a"}, options), L"");
  EXPECT_EQ(options.ListFile, L"a");
}

TEST(ReadOptionsTest, WindowsTakesTheSlashPrefixToo) {
  TOptions options;
  const std::wstring error = ReadOptions({L"/s", L"/out:x"}, options);
  if (platform::IsWindows) {
    EXPECT_EQ(error, L"");
    EXPECT_TRUE(options.Recursive);
    EXPECT_EQ(options.ListFile, L"x");
  } else {
    // Every absolute path begins with "/".
    EXPECT_EQ(error, L"");
    EXPECT_EQ(options.Targets, (TArguments{L"/s", L"/out:x"}));
  }
}

}  // namespace
}  // namespace hsum
