// options_test.cc - reading the command line into the options record.
#include "cli/options.h"

#include <gtest/gtest.h>

#include "cli/switches.h"
#include "platform/platform.h"

namespace hsum {
namespace {

TEST(ReadOptionsTest, SwitchesMatchByTheirWholeNameAndStandAnywhere) {
  TOptions options;
  ASSERT_EQ(ReadOptions(
                {L"a", L"-S", L"-OUT:List.txt", L"b", L"-j:3", L"-Format:md5sum", L"-files:names"},
                options),
            L"");
  EXPECT_EQ(options.Targets, (TArguments{L"a", L"b"}));
  EXPECT_TRUE(options.Recursive);
  EXPECT_EQ(options.OutputList, L"List.txt");
  EXPECT_EQ(options.Workers, 3);
  EXPECT_EQ(options.Format, ofMd5sum);
  EXPECT_EQ(options.NamesFile, L"names");
  EXPECT_EQ(options.Query, qNone);
  EXPECT_TRUE(options.FormatGiven);
  EXPECT_FALSE(options.Update);

  TOptions update;
  ASSERT_EQ(ReadOptions({L"a", L"-Update", L"-out:l.txt"}, update), L"");
  EXPECT_TRUE(update.Update);
  EXPECT_FALSE(update.FormatGiven);

  TOptions check;
  ASSERT_EQ(ReadOptions({L"-Q", L"-missingOK", L"-root:/r", L"-check:c", L"-j:2", L"-STATUS",
                         L"-format:md5sum"},
                        check),
            L"");
  EXPECT_TRUE(check.Quiet);
  EXPECT_TRUE(check.Status);
  EXPECT_FALSE(check.Recursive);
  EXPECT_TRUE(check.MissingOk);
  EXPECT_EQ(check.Root, L"/r");
  EXPECT_EQ(check.CheckList, L"c");
  EXPECT_TRUE(check.Targets.empty());
  EXPECT_FALSE(check.NewFiles);

  // -new takes the list's tree with -s and -all, as a run would.
  TOptions audit;
  ASSERT_EQ(ReadOptions({L"-check:c", L"-NEW", L"-s", L"-all"}, audit), L"");
  EXPECT_TRUE(audit.NewFiles);
  EXPECT_TRUE(audit.Recursive);
  EXPECT_TRUE(audit.AllFolders);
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
      {{L"-ALL", L"d", L"-s"}, true, true},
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

TEST(ReadOptionsTest, ArgumentsThatCannotBeUsedAreRefusedWithOneLineThatSaysWhy) {
  const std::wstring seeHelp = L" (hsum --help lists the switches)";
  struct TCase {
    TArguments Arguments;
    std::wstring Error;
  } cases[] = {
      // A name the shell expanded from a mask is never taken for a switch.
      {{L"-summer.jpg", L"a.jpg"}, L"Unknown switch: -summer.jpg" + seeHelp},
      {{L"b.txt", L"-sha256"}, L"Unknown switch: -sha256" + seeHelp},
      {{L"x", L"-silent"}, L"Unknown switch: -silent" + seeHelp},
      {{L"x", L"-outfile"}, L"Unknown switch: -outfile" + seeHelp},
      // The switch meant is named where one stands out: the name without
      // its colon or with "=", one edit from one name, or the start of one.
      {{L"x", L"-out"}, L"Unknown switch: -out (did you mean -out:<filename>?)"},
      {{L"-c", L"l"}, L"Unknown switch: -c (did you mean -check:<list>?)"},
      {{L"--check", L"l"}, L"Unknown switch: --check (did you mean -check:<list>?)"},
      {{L"-check", L"l"}, L"Unknown switch: -check (did you mean -check:<list>?)"},
      {{L"x", L"--out=s.txt"}, L"Unknown switch: --out=s.txt (did you mean -out:s.txt?)"},
      {{L"x", L"-FORMAT=md5sum"}, L"Unknown switch: -FORMAT=md5sum (did you mean -format:md5sum?)"},
      {{L"-chek:l.md5"}, L"Unknown switch: -chek:l.md5 (did you mean -check:l.md5?)"},
      {{L"x", L"-j4"}, L"Unknown switch: -j4 (did you mean -j:<n>?)"},
      {{L"x", L"--s"}, L"Unknown switch: --s (did you mean -s?)"},
      {{L"x", L"-updat"}, L"Unknown switch: -updat (did you mean -update?)"},
      {{L"-missingOK:x"}, L"Unknown switch: -missingOK:x (did you mean -missingok?)"},
      // Near several switches, or none: no guess.
      {{L"x", L"-f"}, L"Unknown switch: -f" + seeHelp},
      {{L"x", L"-e"}, L"Unknown switch: -e" + seeHelp},
      {{L"x",
        L"--"
        L"="},
       L"Unknown switch: --=" + seeHelp},
      {{L"-bogus"}, L"Unknown switch: -bogus" + seeHelp},
      {{L"x", L"-format:nope"}, L"Invalid switch: -format:nope (hsum, md5sum or bsd)"},
      {{L"x", L"-j:0"}, L"Invalid switch: -j:0 (the number of workers, 1 to 64)"},
      {{L"x", L"-j:65"}, L"Invalid switch: -j:65 (the number of workers, 1 to 64)"},
      {{L"x", L"-files:"}, L"Invalid switch: -files: (a file name must follow the colon)"},
      {{L"x", L"-out:"}, L"Invalid switch: -out: (a file name must follow the colon)"},
      {{L"-check:"}, L"Invalid switch: -check: (the list's name must follow the colon)"},
      {{L"-out:a", L"-out:b"}, L"Conflicting switches: -out:a -out:b" + seeHelp},
      {{L"-j:2", L"x", L"-j:3"}, L"Conflicting switches: -j:2 -j:3" + seeHelp},
      // A check takes no targets and none of a run's switches.
      {{L"-check:L", L"b.txt"}, L"-check:L takes no file arguments: b.txt"},
      {{L"-check:L", L"-"}, L"-check:L takes no file arguments: -"},
      {{L"-check:L", L"-out:r.txt"}, L"-out:r.txt does not apply to a check"},
      {{L"-check:L", L"-S"}, L"-S applies to a check only with -new"},
      {{L"-check:L", L"-new", L"-all"}, L"-all applies only with -s"},
      {{L"-check:L", L"-update"}, L"-update does not apply to a check"},
      {{L"-check:L", L"-files:n"}, L"-files:n does not apply to a check"},
      {{L"-check:L", L"-format:bsd"}, L"-format:bsd does not apply to a check"},
      {{L"-check:L", L"-all"}, L"-all applies to a check only with -new"},
      // -all says which sub-folders -s enters.
      {{L"d", L"-all"}, L"-all applies only with -s"},
      // A check's switches without a check.
      {{L"a.txt", L"-q"}, L"-q applies only to a check (-check:)"},
      {{L"a.txt", L"-missingok"}, L"-missingok applies only to a check (-check:)"},
      {{L"a.txt", L"-root:/r"}, L"-root:/r applies only to a check (-check:)"},
      {{L"a.txt", L"-status"}, L"-status applies only to a check (-check:)"},
      {{L"a.txt", L"-new"}, L"-new applies only to a check (-check:)"},
      // -update brings a list file up to date: there must be one.
      {{L"a.txt", L"-update"}, L"-update applies only with a list file (-out:<list>)"},
      {{L"a.txt", L"-update", L"-out:-", L"-format:md5sum"},
       L"-update applies only with a list file (-out:<list>)"},
      {{L"-check:L", L"-status"}, L"-status applies only to a check with -format:md5sum"},
      // hsum's own list is rewritten in place: it cannot be a stream.
      {{L"a.txt", L"-out:-"},
       L"-out:- needs -format:md5sum or -format:bsd: an hsum list is rewritten in place"},
      // Switches and no target in hsum's format.
      {{L"-s"}, L"No file, mask or folder given" + seeHelp},
      {{L"-j:2", L"--"}, L"No file, mask or folder given" + seeHelp},
  };
  for (const TCase& c : cases) {
    TOptions options;
    EXPECT_EQ(ReadOptions(c.Arguments, options), c.Error) << c.Arguments[0];
  }
  // The same value twice is no conflict.
  TOptions options;
  EXPECT_EQ(ReadOptions({L"x", L"-out:a", L"-OUT:a"}, options), L"");
  EXPECT_EQ(options.OutputList, L"a");
}

// -j: takes 1 to 64 workers, in decimal digits alone. Whatever lies beyond is
// refused, also a number that a parser with a fixed width would wrap into the
// range (2^32 + 64, 2^64 + 64), and digits of other scripts.
TEST(ReadOptionsTest, WorkersFromOneToTheMostAndNothingBeyond) {
  const struct {
    std::wstring Value;
    int Workers;  // 0: refused
  } cases[] = {
      {L"1", 1},
      {L"8", 8},
      {L"63", 63},
      {L"64", 64},
      {L"65", 0},
      {L"99", 0},
      {L"100", 0},
      {L"640", 0},
      {L"2147483647", 0},
      {L"2147483648", 0},
      {L"4294967297", 0},
      {L"4294967360", 0},
      {L"18446744073709551680", 0},
      {std::wstring(400, L'9'), 0},
      {L"0", 0},
      {L"-64", 0},
      {L"+8", 0},
      {L" 8", 0},
      {L"8 ", 0},
      {L"0x10", 0},
      {L"1e1", 0},
      {L"\u0663", 0},  // ARABIC-INDIC DIGIT THREE
      {L"\uff16", 0},  // FULLWIDTH DIGIT SIX
  };
  for (const auto& [value, workers] : cases) {
    const std::wstring argument = L"-j:" + value;
    TOptions options;
    const std::wstring error = ReadOptions({L"x", argument}, options);
    if (workers == 0) {
      EXPECT_EQ(error, L"Invalid switch: " + argument + L" (the number of workers, 1 to 64)")
          << value.size() << " characters";
      continue;
    }
    EXPECT_EQ(error, L"") << workers;
    EXPECT_EQ(options.Workers, workers);
  }
}

TEST(ReadOptionsTest, WhatNeedsNoTargetOrSwitch) {
  struct TCase {
    TArguments Arguments;
    TArguments Targets;
    std::wstring OutputList;
  } cases[] = {
      // No argument at all: the caller shows the usage text.
      {{}, {}, L""},
      // md5sum's habit: switches and no path hash the standard input.
      {{L"-format:md5sum"}, {L"-"}, L""},
      {{L"-format:bsd", L"-j:2"}, {L"-"}, L""},
      // -out:- is the standard output, where the lines go without -out:.
      {{L"-format:md5sum", L"-out:-", L"a"}, {L"a"}, L""},
      // Names from a file, or a query, need no path.
      {{L"-files:n"}, {}, L""},
      {{L"-s", L"--help"}, {}, L""},
      // Every argument counts, an empty one too.
      {{L"a", L"", L"b"}, {L"a", L"", L"b"}, L""},
  };
  for (const TCase& c : cases) {
    TOptions options;
    EXPECT_EQ(ReadOptions(c.Arguments, options), L"");
    EXPECT_EQ(options.Targets, c.Targets);
    EXPECT_EQ(options.OutputList, c.OutputList);
  }
}

TEST(ReadOptionsTest, WindowsTakesTheSlashPrefixToo) {
  TOptions options;
  const std::wstring error = ReadOptions({L"/s", L"/out:x", L"t"}, options);
  if (platform::IsWindows) {
    EXPECT_EQ(error, L"");
    EXPECT_TRUE(options.Recursive);
    EXPECT_EQ(options.OutputList, L"x");
  } else {
    // Every absolute path begins with "/".
    EXPECT_EQ(error, L"");
    EXPECT_EQ(options.Targets, (TArguments{L"/s", L"/out:x", L"t"}));
  }
}

}  // namespace
}  // namespace hsum

namespace hsum {
namespace {

// -x: may come any number of times, each mask kept in order, in a run and
// in a check; it needs a mask.
TEST(ReadOptionsTest, ExcludeMasksGatherAndNeedAValue) {
  TOptions run;
  ASSERT_EQ(ReadOptions({L"d", L"-x:.git", L"-X:*.tmp", L"-x:.git"}, run), L"");
  EXPECT_EQ(run.Excludes, (std::vector<std::wstring>{L".git", L"*.tmp", L".git"}));
  TOptions check;
  ASSERT_EQ(ReadOptions({L"-check:c", L"-new", L"-x:node_modules"}, check), L"");
  EXPECT_EQ(check.Excludes, std::vector<std::wstring>{L"node_modules"});
  TOptions empty;
  EXPECT_EQ(ReadOptions({L"d", L"-x:"}, empty),
            L"Invalid switch: -x: (a mask must follow the colon)");
}

// Every switch of the table is read by its name, its help line names it,
// and none is known twice.
TEST(ReadOptionsTest, EverySwitchOfTheTableIsReadByItsName) {
  for (const TSwitch& entry : Switches()) {
    const std::wstring text = std::wstring(entry.Name) + (entry.TakesValue() ? L"v" : L"");
    EXPECT_EQ(SwitchOf(text), &entry) << text;
    if (!entry.Help.empty()) {
      EXPECT_EQ(SwitchHelpLine(entry, L"-").rfind(L"  -" + std::wstring(entry.Name), 0), 0u);
    }
  }
}

}  // namespace
}  // namespace hsum
