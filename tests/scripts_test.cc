// scripts_test.cc - hsum as scripts use it: many targets, strict switches,
// standard input, redirected output, md5sum's formats and names from a pipe,
// compared with coreutils md5sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/hsum_run.h"

namespace {

using namespace hsum::testing_support;

class HsumScripts : public HsumRun {
 protected:
  // The lines of a text, sorted: md5sum lists files in the order it is
  // given them, hsum in its own.
  static std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // How many lines of a text hold what.
  static int LinesWith(const std::string& text, const std::string& what) {
    const std::vector<std::string> lines = Lines(text);
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(what) != std::string::npos;
    }));
  }

  // A tree of names that md5sum must escape or that a list cuts short.
  void WriteAwkwardTree(const std::string& folder) {
    WriteFile(Root / folder / "with space.txt", "1");
    WriteFile(Root / folder / "back\\slash.txt", "2");
    WriteFile(Root / folder / "new\nline.txt", "3");
    WriteFile(Root / folder / "sub" / ("long-" + std::string(60, 'a') + ".bin"), "4");
    WriteFile(Root / folder / "sub" / ("long-" + std::string(60, 'b') + ".bin"), "5");
    WriteFile(Root / folder / "bytes-\xff\xfe.dat", "6");
    WriteFile(Root / folder / "empty", "");
  }
};

TEST_F(HsumScripts, CommandLinesThatCannotBeUsedFailBeforeAnythingIsHashed) {
  WriteFile(Root / "L", "d41d8cd98f00b204e9800998ecf8427e  x\n");
  for (const std::string arguments :
       {"-c L", "--check L", "-check L", "-bogus L", "-format:nope L", "-out:a -out:b L",
        // Names a mask expanded to: a switch is one by its whole name alone.
        "-summer.jpg L", "L -sha256", "L -silent"}) {
    const TRun run = Hsum(arguments);
    EXPECT_EQ(run.ExitCode, 1) << arguments;
    EXPECT_EQ(run.Out, "") << arguments;
    EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
    EXPECT_TRUE(run.Err.rfind("Unknown switch: ", 0) == 0 ||
                run.Err.rfind("Invalid switch: ", 0) == 0 ||
                run.Err.rfind("Conflicting switches: ", 0) == 0)
        << run.Err;
    EXPECT_FALSE(fs::exists(Root / "a") || fs::exists(Root / "b")) << arguments;
  }
}

TEST_F(HsumScripts, EveryTargetIsHashedOnceInOneOrder) {
  WriteFile(Root / "d/B.txt", "B");
  WriteFile(Root / "d/sub/c.txt", "c");
  WriteFile(Root / "a.txt", "a");
  WriteFile(Root / "m/x1.log", "x1");
  WriteFile(Root / "m/x2.log", "x2");
  WriteFile(Root / "m/y.txt", "y");
  // A folder, a file twice (once inside the folder), a missing name, a mask
  // the shell expands and one it leaves alone, switches in between.
  const TRun run = Hsum("d -s a.txt d/sub/c.txt missing m/x*.log -out:l.txt 'm/y*'");
  EXPECT_EQ(run.ExitCode, 1);
  const std::vector<std::string> order = {"a.txt",    "d/B.txt",  "d/sub/c.txt",
                                          "m/x1.log", "m/x2.log", "m/y.txt"};
  std::vector<std::string> sums;
  for (const std::string& file : order) sums.push_back(Md5sum(Root / file));
  EXPECT_EQ(SumsIn(run.Out), sums);
  EXPECT_NE(run.Out.find("Error opening file: " + (Root / "missing").string() + "\n"),
            std::string::npos)
      << run.Out;
  const std::string list = ReadFile(Root / "l.txt");
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 4 + 4 + 6);

  // A switch before a mask no longer hides the mask.
  const TRun masked = Hsum("-s 'm/*.log'");
  EXPECT_EQ(masked.ExitCode, 0);
  EXPECT_EQ(SumsIn(masked.Out), (std::vector<std::string>{sums[3], sums[4]}));
}

TEST_F(HsumScripts, RedirectedOutputIsWhatTheTerminalEndsWith) {
  // The whole run's line stands from the start, whatever the sizes.
  WriteFile(Root / "t/small.txt", "small");
  std::system(("truncate -s 64M '" + (Root / "t/big.bin").string() + "'").c_str());
  WriteFile(Root / "t/sub/deeper.txt", "deeper");

  const TRun screen = HsumOnTerminal("t -s -j:1");
  const TRun redirected = Hsum("t -s -j:1");

  ASSERT_EQ(screen.ExitCode, 0);
  ASSERT_EQ(redirected.ExitCode, 0);
  EXPECT_NE(screen.Out.find("Run: "), std::string::npos) << "no progress line to leave out";
  EXPECT_NE(screen.Out.find("Browsing "), std::string::npos);
  EXPECT_EQ(redirected.Out.find('\r'), std::string::npos);
  EXPECT_EQ(redirected.Out.find("Run: "), std::string::npos);
  EXPECT_EQ(redirected.Out.find("Browsing"), std::string::npos);
  std::vector<std::string> finalScreen;
  for (const std::string& line : Lines(screen.Out)) {
    std::string shown = Shown(line);
    shown.erase(shown.find_last_not_of(' ') + 1);
    finalScreen.push_back(shown);
  }
  std::vector<std::string> redirectedLines = Lines(redirected.Out);
  for (const std::string& line : redirectedLines) {
    EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
  }
  // The rates differ from run to run.
  for (auto* lines : {&finalScreen, &redirectedLines}) {
    ASSERT_GE(lines->size(), 2u);
    std::string& total = (*lines)[lines->size() - 2];
    total = total.substr(0, total.find(", "));
  }
  EXPECT_EQ(redirectedLines, finalScreen);
  EXPECT_EQ(LinesWith(redirected.Out, "MD5: "), 3);
}

TEST_F(HsumScripts, Md5sumFormatsPrintWhatMd5sumPrints) {
  WriteAwkwardTree("tree");
  WriteFile(Root / "one.txt", "one");
  for (const auto& [format, tag] :
       {std::pair<std::string, std::string>{"md5sum", ""}, {"bsd", "--tag "}}) {
    const TRun run = Hsum("-format:" + format + " tree -s ./one.txt");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(SortedLines(run.Out),
              SortedLines(Shell("find tree ./one.txt -type f -print0 | xargs -0 md5sum " + tag)))
        << format;
    EXPECT_EQ(run.Out.find("Total Size"), std::string::npos);

    // Absolute targets give absolute names.
    const TRun absolute = Hsum("-format:" + format + " '" + (Root / "one.txt").string() + "'");
    EXPECT_EQ(absolute.Out, Shell("md5sum " + tag + "'" + (Root / "one.txt").string() + "'"));
  }
}

// md5sum's lines go to the standard output alone; a terminal on the standard
// error stream shows the browsing and progress lines there, and has them
// wiped at the end.
TEST_F(HsumScripts, Md5sumFormatShowsProgressOnATerminalErrorStream) {
  WriteFile(Root / "p/sub/a.txt", "a");
  WriteFile(Root / "p/small.txt", "small");
  std::system(("truncate -s 64M '" + (Root / "p/big.bin").string() + "'").c_str());
  const std::string command =
      "cd '" + Root.string() + "' && '" HSUM_EXE "' -s -j:1 -format:md5sum p </dev/null >out";
  WriteFile(Root / "run.sh", command + "\n");
  const std::string terminal =
      Shell("python3 '" HSUM_SOURCE_DIR "/tests/on_terminal.py' --stderr 'sh run.sh'");
  EXPECT_EQ(SortedLines(ReadFile(Root / "out")),
            SortedLines(Shell("md5sum p/big.bin p/small.txt p/sub/a.txt")));
  EXPECT_NE(terminal.find("Browsing "), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("Run: 100 %, 3 of 3 files"), std::string::npos) << terminal;
  // The last thing written is the wipe: a carriage return, blanks over the
  // line of the whole run, another.
  ASSERT_GE(terminal.size(), 2u);
  EXPECT_EQ(terminal.back(), '\r');
  const std::size_t wipe = terminal.rfind('\r', terminal.size() - 2);
  ASSERT_NE(wipe, std::string::npos);
  const std::string blanks = terminal.substr(wipe + 1, terminal.size() - wipe - 2);
  EXPECT_EQ(blanks.find_first_not_of(' '), std::string::npos) << blanks;
  EXPECT_GE(blanks.size(), std::string("Run: 100 %, 3 of 3 files").size());
}

TEST_F(HsumScripts, Md5sumFormatReportsFileErrorsAsMd5sumDoes) {
  WriteFile(Root / "ok.txt", "ok");
  // A socket: named on the command line, a FIFO would be read.
  std::system(("python3 -c 'import socket; s=socket.socket(socket.AF_UNIX); s.bind(\"" +
               (Root / "sock").string() + "\")'")
                  .c_str());
  const TRun run = Hsum("-format:md5sum missing ok.txt sock");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out, Shell("md5sum ok.txt"));
  EXPECT_EQ(run.Err,
            "hsum: missing: No such file or directory\n"
            "hsum: sock: Not a regular file\n");
}

// Every argument is work or an error, as md5sum takes it: an empty one names
// nothing, a name under a file is "Not a directory", switches and no name
// hash the standard input.
TEST_F(HsumScripts, Md5sumFormatTakesEveryArgumentAsMd5sumDoes) {
  WriteFile(Root / "a.txt", "a");
  WriteFile(Root / "b.txt", "b");
  WriteFile(Root / "in", "from the standard input\n");
  for (const std::string arguments :
       {"a.txt '' b.txt", "'' a.txt", "a.txt/x b.txt", "nothere a.txt", ""}) {
    const TRun run = Hsum("-format:md5sum " + arguments, "in");
    EXPECT_EQ(run.Out, Shell("md5sum " + arguments + " <in")) << arguments;
    const std::string errors = Shell("md5sum " + arguments + " <in 2>&1 >/dev/null | cat");
    std::string expected;
    for (const std::string& line : Lines(errors)) expected += "hsum" + line.substr(6) + "\n";
    EXPECT_EQ(run.Err, expected) << arguments;
    EXPECT_EQ(run.ExitCode, expected.empty() ? 0 : 1) << arguments;
  }
  // -out:- is the standard output too, and makes no file named "-".
  const TRun out = Hsum("-format:md5sum -out:- a.txt b.txt");
  EXPECT_EQ(out.ExitCode, 0);
  EXPECT_EQ(out.Out, Shell("md5sum a.txt b.txt"));
  EXPECT_FALSE(fs::exists(Root / "-"));
}

// hsum's own format says what is wrong where md5sum's would hash the
// standard input, and reports an empty argument like any name of nothing.
TEST_F(HsumScripts, HsumFormatNamesEveryArgumentThatNamesNothing) {
  WriteFile(Root / "b.txt", "b");
  const TRun none = Hsum("-s");
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_EQ(none.Out, "");
  EXPECT_EQ(none.Err, "No file, mask or folder given (hsum --help lists the switches)\n");

  const TRun run = Hsum("-out:x.txt '' b.txt b.txt/x");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(LinesWith(run.Out, "Error opening file: ''"), 1) << run.Out;
  EXPECT_EQ(LinesWith(run.Out, "Error opening file: " + Root.string() + "/b.txt/x"), 1);
  // Every reason has its line on the standard error stream, not found too.
  EXPECT_EQ(run.Err, "hsum: '': No such file or directory\nhsum: " + Root.string() +
                         "/b.txt/x: Not a directory\n");
  EXPECT_EQ(SumsIn(run.Out), std::vector<std::string>{Md5sum(Root / "b.txt")});
  EXPECT_EQ(LinesWith(ReadFile(Root / "x.txt"), Md5sum(Root / "b.txt")), 1);
}

TEST_F(HsumScripts, Md5sumListsRoundTripThroughMd5sumAndTheCheck) {
  WriteAwkwardTree("tree");
  for (const std::string format : {"md5sum", "bsd"}) {
    // The list beside the tree names its files relative to itself.
    const std::string list = "sums." + format;
    const TRun run = Hsum("tree -s -format:" + format + " -out:" + list);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(SumsIn(run.Out).size(), 7u) << "the console shows the usual run";
    const std::string bytes = ReadFile(Root / list);
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 7);
    EXPECT_EQ(Shell("md5sum -c --quiet " + list + "; echo $?"), "0\n") << bytes;
    const TRun check = Hsum("-check:" + list);
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  }

  // Two long names that a cut name field could not tell apart.
  const std::string a = "tree/sub/long-" + std::string(60, 'a') + ".bin";
  const std::string b = "tree/sub/long-" + std::string(60, 'b') + ".bin";
  WriteFile(Root / a, "5");
  WriteFile(Root / b, "4");
  const TRun check = Hsum("-check:sums.md5sum");
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_EQ(LinesWith(check.Out, " FAILED (line "), 2) << check.Out;
  EXPECT_EQ(Shell("md5sum -c --quiet sums.md5sum 2>/dev/null | grep -c FAILED"), "2\n");
}

TEST_F(HsumScripts, StandardInputIsHashedAsDash) {
  WriteFile(Root / "in.bin", RandomBytes(300000, 7));
  const TRun plain = Hsum("-format:md5sum -", "in.bin");
  EXPECT_EQ(plain.ExitCode, 0);
  EXPECT_EQ(plain.Out, Shell("md5sum - <in.bin"));

  const std::string command =
      "cd '" + Root.string() + "' && cat in.bin | '" HSUM_EXE "' - -out:l.txt >out 2>err";
  std::system(command.c_str());
  const std::string out = ReadFile(Root / "out");
  EXPECT_EQ(SumsIn(out), std::vector<std::string>{Md5sum(Root / "in.bin")});
  EXPECT_NE(out.find("Reading file: -\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Total Size: 293 KB, "), std::string::npos) << out;

  // A list on the standard input: names relative to the current folder.
  WriteFile(Root / "sums.md5", Shell("md5sum in.bin"));
  const TRun check = Hsum("-check:-", "sums.md5");
  EXPECT_EQ(check.ExitCode, 0) << check.Out;
  EXPECT_NE(check.Out.find("OK"), std::string::npos);
}

TEST_F(HsumScripts, NamesFromFindPrintTheLinesOfXargsMd5sum) {
  WriteAwkwardTree("tree");
  WriteFile(Root / "tree/skip.tmp", "not selected by find");
  const std::string find = "find tree -type f ! -name '*.tmp' -print0";
  const std::string hsum = "'" HSUM_EXE "'";
  EXPECT_EQ(SortedLines(Shell(find + " | " + hsum + " -files:- -format:md5sum")),
            SortedLines(Shell(find + " | xargs -0 md5sum")));
  // One name a line, from a file; a folder among them is searched.
  WriteFile(Root / "names.txt", "tree/empty\r\ntree/sub\n");
  const TRun run = Hsum("-files:names.txt -format:md5sum");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(SortedLines(run.Out), SortedLines(Shell("md5sum tree/empty tree/sub/*")));
  // Every name is literal: "-" is a file of that name, "*" no mask.
  WriteFile(Root / "-", "dash");
  WriteFile(Root / "names.txt", "-\ntree/*\n");
  const TRun literal = Hsum("-files:names.txt -format:md5sum", "/dev/null");
  EXPECT_EQ(literal.ExitCode, 1);
  EXPECT_EQ(literal.Out, Shell("md5sum ./-").replace(34, 2, ""));
  EXPECT_EQ(literal.Err, "hsum: tree/*: No such file or directory\n");
}

}  // namespace
