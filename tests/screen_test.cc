// screen_test.cc - end-to-end tests of what the screen shows: the bytes that
// hsum writes to a pseudo-terminal, read by a terminal emulator
// (tests/screen_view.py), at several widths, one worker and the default
// ones, for a run, a check and an update.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/hsum_run.h"
#include "tests/test_files.h"

namespace hsum::testing_support {
namespace {

// What the emulator shows at the end, and the whole-run lines as written.
struct TScreen {
  std::vector<std::string> Lines;
  // Lines that reach the terminal's last column, which wrap there.
  std::vector<std::string> TooLong;
  std::vector<std::string> Feet;
};

// A whole-run line's "<done> of <total> files".
struct TFootCounts {
  long Done = -1;
  long Total = -1;
};

TFootCounts FootCounts(const std::string& foot) {
  TFootCounts counts;
  const std::size_t comma = foot.find(", ");
  const std::size_t of = foot.find(" of ", comma);
  const std::size_t files = foot.find(" files", of);
  if (comma == std::string::npos || of == std::string::npos || files == std::string::npos) {
    return counts;
  }
  counts.Done = std::stol(foot.substr(comma + 2, of - comma - 2));
  counts.Total = std::stol(foot.substr(of + 4, files - of - 4));
  return counts;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool IsDigestLine(const std::string& line, const std::string& verdict) {
  if (!StartsWith(line, "MD5: ") || line.size() != 5 + 32 + verdict.size()) return false;
  return std::all_of(line.begin() + 5, line.begin() + 37,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }) &&
         line.substr(37) == verdict;
}

class HsumScreen : public HsumRun {
 protected:
  static constexpr int FileCount = 12;

  void SetUp() override {
    HsumRun::SetUp();
    Folder = "photos of a long summer holiday by the sea";
    for (int i = 0; i < FileCount; ++i) {
      // One empty file and one of 300 KB among them.
      const std::size_t size = i == 3 ? 0 : i == 7 ? 300000 : static_cast<std::size_t>(i) * 7919;
      // Names short enough that "Reading file: ", the root, its first folder
      // and the name fit 40 columns: the path is shortened in between.
      WriteFile(Root / Folder / ("photo " + std::to_string(10 + i) + ".jpg"),
                RandomBytes(size, static_cast<unsigned>(i)));
    }
  }

  TScreen ScreenOf(const std::string& raw, int columns) {
    const fs::path bytes = Root / ".screen-bytes";
    WriteFile(bytes, raw);
    const std::string view = Shell("/usr/bin/python3 '" HSUM_SOURCE_DIR "/tests/screen_view.py' " +
                                   std::to_string(columns) + " '" + bytes.string() + "'");
    fs::remove(bytes);
    TScreen screen;
    for (const std::string& line : Lines(view)) {
      if (StartsWith(line, "FOOT ")) {
        screen.Feet.push_back(line.substr(5));
      } else if (!line.empty()) {
        if (line[0] == '!') screen.TooLong.push_back(line.substr(1));
        // A line longer than the terminal goes on below, indented: the lines
        // are compared as written.
        if (StartsWith(line.substr(1), "  ") && !screen.Lines.empty()) {
          screen.Lines.back() += " " + line.substr(3);
        } else {
          screen.Lines.push_back(line.substr(1));
        }
      }
    }
    return screen;
  }

  // The lines below the banner, which ends with its second rule.
  static std::vector<std::string> BelowBanner(const TScreen& screen) {
    int rules = 0;
    std::vector<std::string> below;
    for (const std::string& line : screen.Lines) {
      if (rules >= 2) {
        below.push_back(line);
      } else if (!line.empty() && line.find_first_not_of('=') == std::string::npos) {
        ++rules;
      }
    }
    return below;
  }

  // Every whole-run line counts total files, its count of files done never
  // goes back, and the last one shows the whole run done.
  static void ExpectFeetAddUp(const TScreen& screen, long total, const std::string& where) {
    ASSERT_FALSE(screen.Feet.empty()) << where;
    long done = 0;
    for (const std::string& foot : screen.Feet) {
      const TFootCounts counts = FootCounts(foot);
      EXPECT_EQ(counts.Total, total) << where << ": " << foot;
      EXPECT_GE(counts.Done, done) << where << ": " << foot;
      EXPECT_LE(counts.Done, total) << where << ": " << foot;
      done = counts.Done;
    }
    EXPECT_TRUE(StartsWith(screen.Feet.back(), "Run: 100 %, " + std::to_string(total) + " of " +
                                                   std::to_string(total) + " files"))
        << where << ": " << screen.Feet.back();
  }

  // The lines below the banner are those of the kinds given and nothing
  // else, none left over from a line rewritten in place or cut off by the
  // terminal's edge, and none reaches the last column.
  static void ExpectOnlyLinesOf(const TScreen& screen, const std::vector<std::string>& kinds,
                                const std::string& verdict, const std::string& where) {
    for (const std::string& line : BelowBanner(screen)) {
      const bool known = line.empty() || IsDigestLine(line, verdict) ||
                         std::any_of(kinds.begin(), kinds.end(), [&line](const std::string& kind) {
                           return StartsWith(line, kind);
                         });
      EXPECT_TRUE(known) << where << ": " << line;
      if (StartsWith(line, "Reading file: ")) {
        EXPECT_TRUE(line.size() > 4 && line.substr(line.size() - 4) == ".jpg")
            << where << ": " << line;
      }
    }
    for (const std::string& line : screen.TooLong) ADD_FAILURE() << where << ": wraps: " << line;
  }

  std::vector<std::string> SortedSums() {
    std::vector<std::string> sums;
    for (const auto& entry : fs::directory_iterator(Root / Folder)) sums.push_back(Md5sum(entry));
    std::sort(sums.begin(), sums.end());
    return sums;
  }

  std::string Folder;
};

constexpr int Widths[] = {40, 60, 80, 132};
const char* const WorkerSwitches[] = {"-j:1", ""};

TEST_F(HsumScreen, RunShowsItsFilesAndEndLinesAtEveryWidth) {
  const std::vector<std::string> expectedSums = SortedSums();
  for (const int width : Widths) {
    for (const std::string workers : WorkerSwitches) {
      const std::string where = std::to_string(width) + " columns " + workers;
      const TRun run =
          HsumOnTerminal("'" + Folder + "' -out:sums.txt " + workers, "/dev/null", width);
      ASSERT_EQ(run.ExitCode, 0) << where << run.Err;
      const TScreen screen = ScreenOf(run.RawOut, width);
      ExpectOnlyLinesOf(screen, {"Reading file: ", "Total Size: ", "Files: hashed "}, "", where);
      ExpectFeetAddUp(screen, FileCount, where);
      std::vector<std::string> sums = SumsIn(run.Out);
      std::sort(sums.begin(), sums.end());
      EXPECT_EQ(sums, expectedSums) << where;
      const std::vector<std::string> below = BelowBanner(screen);
      ASSERT_GE(below.size(), 2u) << where;
      EXPECT_TRUE(StartsWith(below[below.size() - 2], "Total Size: ")) << where;
      EXPECT_TRUE(StartsWith(below.back(), "Files: hashed 12, failed 0, time ")) << where;
    }
  }
}

TEST_F(HsumScreen, CheckShowsItsVerdictsAndQuietCheckOnlyItsEnd) {
  ASSERT_EQ(Hsum("'" + Folder + "' -out:sums.txt").ExitCode, 0);
  for (const int width : Widths) {
    for (const std::string workers : WorkerSwitches) {
      const std::string where = std::to_string(width) + " columns " + workers;
      const TRun check = HsumOnTerminal("-check:sums.txt " + workers, "/dev/null", width);
      ASSERT_EQ(check.ExitCode, 0) << where << check.Err;
      const TScreen screen = ScreenOf(check.RawOut, width);
      ExpectOnlyLinesOf(screen, {"Checking list: ", "Reading file: ", "Total Size: ", "Listed "},
                        " OK", where);
      ExpectFeetAddUp(screen, FileCount, where);
      EXPECT_EQ(std::count_if(screen.Lines.begin(), screen.Lines.end(),
                              [](const std::string& line) { return IsDigestLine(line, " OK"); }),
                FileCount)
          << where;
      ASSERT_FALSE(screen.Lines.empty());
      EXPECT_TRUE(StartsWith(screen.Lines.back(), "Listed files: 12 - OK 12")) << where;

      // -q leaves the list's line and the end alone.
      const TRun quiet = HsumOnTerminal("-check:sums.txt -q " + workers, "/dev/null", width);
      ASSERT_EQ(quiet.ExitCode, 0) << where << quiet.Err;
      const TScreen quietScreen = ScreenOf(quiet.RawOut, width);
      ExpectOnlyLinesOf(quietScreen,
                        {"Checking list: ", "Total Size: ", "Listed files: 12 - OK 12"}, "-",
                        where + " -q");
      ExpectFeetAddUp(quietScreen, FileCount, where + " -q");
      const std::vector<std::string> quietLines = BelowBanner(quietScreen);
      EXPECT_EQ(std::count_if(quietLines.begin(), quietLines.end(),
                              [](const std::string& line) { return !line.empty(); }),
                3)
          << where;
    }
  }
}

TEST_F(HsumScreen, UpdateShowsTheFilesItReads) {
  ASSERT_EQ(Hsum("'" + Folder + "' -out:sums.txt").ExitCode, 0);
  for (const int width : Widths) {
    for (const std::string workers : WorkerSwitches) {
      const std::string where = std::to_string(width) + " columns " + workers;
      for (int i = 0; i < 3; ++i) {
        WriteFile(Root / Folder / ("added " + std::to_string(i) + ".jpg"),
                  RandomBytes(5000 + static_cast<std::size_t>(i), static_cast<unsigned>(i)));
      }
      const TRun update =
          HsumOnTerminal("'" + Folder + "' -out:sums.txt -update " + workers, "/dev/null", width);
      ASSERT_EQ(update.ExitCode, 0) << where << update.Err;
      const TScreen screen = ScreenOf(update.RawOut, width);
      ExpectOnlyLinesOf(screen, {"Reading file: ", "Total Size: ", "List "}, "", where);
      ExpectFeetAddUp(screen, 3, where);
      ASSERT_FALSE(screen.Lines.empty());
      EXPECT_NE(screen.Lines.back().find("added 3"), std::string::npos) << screen.Lines.back();
      for (int i = 0; i < 3; ++i)
        fs::remove(Root / Folder / ("added " + std::to_string(i) + ".jpg"));
      ASSERT_EQ(Hsum("'" + Folder + "' -out:sums.txt").ExitCode, 0);
    }
  }
}

// With the standard output redirected, the whole-run line is on the terminal
// of the standard error stream, and wiped there at the end; the output itself
// is what it is without a terminal.
TEST_F(HsumScreen, RedirectedOutputGetsNoProgressWhileTheErrorStreamShowsIt) {
  for (const std::string workers : WorkerSwitches) {
    const TRun plain = Hsum("'" + Folder + "' " + workers);
    WriteFile(Root / ".run.sh", "cd '" + Root.string() + "' && LC_ALL=C '" HSUM_EXE "' '" + Folder +
                                    "' " + workers + " </dev/null >.redirected\n");
    const std::string errors =
        Shell("python3 '" HSUM_SOURCE_DIR "/tests/on_terminal.py' --stderr --columns 60 'sh " +
              (Root / ".run.sh").string() + "'");
    const std::string redirected = ReadFile(Root / ".redirected");
    EXPECT_EQ(WithoutRunTime(redirected).substr(0, plain.Out.find("Total Size: ")),
              plain.Out.substr(0, plain.Out.find("Total Size: ")))
        << workers;
    EXPECT_EQ(redirected.find('\r'), std::string::npos) << workers;
    EXPECT_EQ(redirected.find("Run: "), std::string::npos) << workers;
    const TScreen screen = ScreenOf(errors, 60);
    ExpectFeetAddUp(screen, FileCount, workers);
    EXPECT_TRUE(screen.Lines.empty()) << workers << ": " << screen.Lines.front();
  }
}

TEST_F(HsumScreen, OneFileAloneShowsNoWholeRunLine) {
  const TRun run = HsumOnTerminal("'" + Folder + "/photo 17.jpg'", "/dev/null", 80);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.RawOut.find("Run: "), std::string::npos);
  EXPECT_EQ(SumsIn(run.Out).size(), 1u);
}

// Ctrl+C while a progress line stands open ends the program on a fresh line.
TEST_F(HsumScreen, InterruptLeavesTheCursorOnAFreshLine) {
  const std::string raw = Shell("python3 '" HSUM_SOURCE_DIR
                                "/tests/on_terminal.py' --columns 60 --interrupt-on "
                                "'read (' \"'" HSUM_EXE "' - </dev/zero\"");
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ(raw.back(), '\n');
  const TScreen screen = ScreenOf(raw, 60);
  ASSERT_FALSE(screen.Lines.empty());
  EXPECT_TRUE(StartsWith(screen.Lines.back(), "File Size: unknown, ")) << screen.Lines.back();
}

}  // namespace
}  // namespace hsum::testing_support
