// read_errors_test.cc - end-to-end tests of reads that fail: files, the
// standard input, sum lists and names files, made to fail as real disks do
// by the preloaded library of tests/faults.cc. A read error is never the end
// of the data: no sum, no verdict and no count passes for what was not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/hsum_run.h"

namespace {

using namespace hsum::testing_support;

class HsumReadErrors : public HsumRun {
 protected:
  void SetUp() override {
    if (!CanInjectFaults()) GTEST_SKIP() << "no fault library on this platform";
    HsumRun::SetUp();
  }
};

// One worker, the default, and more workers than processors: the file's own
// digest and the lanes that hash files side by side.
const std::string WorkerSwitches[] = {"-j:1", "", "-j:4"};

// Six files of several windows, then six small enough to be read whole; the
// fourth fails at byte at. The others are hashed as md5sum hashes them, the
// failing one gets no sum.
TEST_F(HsumReadErrors, FileThatFailsMidWayIsAReadErrorWithoutASum) {
  const struct {
    std::size_t Size;
    std::vector<std::string> FailAt;
  } cases[] = {
      // The first read, a window's boundary (128 KiB), inside a window, the last byte.
      {300000, {"0", "131072", "131075", "299999"}},
      // A bad sector inside a small file: its read delivers what comes before.
      {5000, {"0", "100", "4999"}},
  };
  for (const auto& [size, failAt] : cases) {
    std::vector<std::string> sums;
    for (int i = 0; i < 6; ++i) {
      const fs::path file = Root / ("f" + std::to_string(i) + ".bin");
      WriteFile(file, RandomBytes(size, static_cast<unsigned>(i)));
      if (i != 3) sums.push_back(Md5sum(file));
    }
    for (const std::string& at : failAt) {
      for (const std::string& workers : WorkerSwitches) {
        SCOPED_TRACE("eio@" + at + " " + workers);
        const TRun run = Hsum("f*.bin " + workers, "/dev/null", WithFaults("f3.bin", "eio@" + at));
        EXPECT_EQ(run.ExitCode, 1) << run.Out;
        EXPECT_EQ(SumsIn(run.Out), sums);
        EXPECT_NE(run.Out.find("Error reading file: " + (Root / "f3.bin").string()),
                  std::string::npos)
            << run.Out;
        EXPECT_EQ(run.Err, "hsum: " + (Root / "f3.bin").string() + ": Input/output error\n");

        const TRun plain = Hsum("f*.bin -format:md5sum " + workers, "/dev/null",
                                WithFaults("f3.bin", "eio@" + at));
        EXPECT_EQ(plain.ExitCode, 1);
        EXPECT_EQ(plain.Err, "hsum: f3.bin: Input/output error\n");
        EXPECT_EQ(Lines(plain.Out).size(), 5u) << plain.Out;
        EXPECT_EQ(plain.Out.find("f3.bin"), std::string::npos);
      }
    }
  }
}

// A pseudo-file (procfs, sysfs, FUSE) reports a length of 0 and may still
// fail when it is read: its data is unknown, not empty.
TEST_F(HsumReadErrors, FileOfLengthZeroWhoseReadFailsHasNoSum) {
  WriteFile(Root / "pseudo", "");
  WriteFile(Root / "good.txt", "good");
  for (const std::string& workers : WorkerSwitches) {
    SCOPED_TRACE(workers);
    const TRun healthy = Hsum("pseudo " + workers);
    EXPECT_EQ(healthy.ExitCode, 0);
    EXPECT_EQ(SumsIn(healthy.Out), std::vector<std::string>{Md5sum(Root / "pseudo")});

    const TRun run = Hsum("pseudo good.txt " + workers, "/dev/null", WithFaults("pseudo", "eio@0"));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(SumsIn(run.Out), std::vector<std::string>{Md5sum(Root / "good.txt")});
    EXPECT_NE(run.Out.find("Error reading file: " + (Root / "pseudo").string()), std::string::npos)
        << run.Out;

    const TRun plain =
        Hsum("pseudo good.txt -format:bsd " + workers, "/dev/null", WithFaults("pseudo", "eio@0"));
    EXPECT_EQ(plain.ExitCode, 1);
    EXPECT_EQ(plain.Err, "hsum: pseudo: Input/output error\n");
    EXPECT_EQ(plain.Out, "MD5 (good.txt) = " + Md5sum(Root / "good.txt") + "\n");
  }
}

// In a check, a listed file whose read fails is unreadable, never OK: one
// of length 0 at its first read, a larger one inside a window.
TEST_F(HsumReadErrors, ListedFileWhoseReadFailsIsUnreadable) {
  WriteFile(Root / "pseudo", "");
  WriteFile(Root / "big.bin", RandomBytes(300000, 1));
  WriteFile(Root / "list.md5",
            Md5sum(Root / "pseudo") + "  pseudo\n" + Md5sum(Root / "big.bin") + "  big.bin\n");
  const std::pair<std::string, std::string> failures[] = {{"pseudo", "eio@0"},
                                                          {"big.bin", "eio@131075"}};
  for (const std::string& workers : WorkerSwitches) {
    const TRun healthy = Hsum("-check:list.md5 " + workers);
    EXPECT_EQ(healthy.ExitCode, 0) << healthy.Out;
    for (const auto& [file, fault] : failures) {
      SCOPED_TRACE(file + " " + workers);
      const TRun run = Hsum("-check:list.md5 " + workers, "/dev/null", WithFaults(file, fault));
      EXPECT_EQ(run.ExitCode, 1);
      EXPECT_EQ(SumsIn(run.Out).size(), 1u) << run.Out;
      const std::string line = file == "pseudo" ? "1" : "2";
      EXPECT_NE(
          run.Out.find("Error reading file: " + (Root / file).string() + " (line " + line + ")\n"),
          std::string::npos)
          << run.Out;
      EXPECT_NE(run.Out.find("Listed files: 2 - OK 1, failed 0, missing 0, unreadable 1"),
                std::string::npos);
    }
  }
}

// Interrupted calls and reads that deliver a few bytes at a time are no
// errors, from files, the standard input and a pipe: every sum is md5sum's. The tally shows that
// the faults were made.
TEST_F(HsumReadErrors, InterruptedAndShortReadsGiveMd5sumsSums) {
  std::vector<std::string> lines;
  for (const std::size_t size : {0, 1, 64, 1000, 131073, 200000}) {
    const std::string name = "s" + std::to_string(size) + ".bin";
    WriteFile(Root / name, RandomBytes(size, static_cast<unsigned>(size)));
    lines.push_back(Md5sum(Root / name) + "  " + name);
  }
  std::sort(lines.begin(), lines.end());
  WriteFile(Root / "in.bin", RandomBytes(70000, 9));
  const fs::path tally = Root / "tally";
  for (const std::string faults : {"eintr", "short", "eintr,short@1000"}) {
    for (const std::string& workers : WorkerSwitches) {
      SCOPED_TRACE(faults + " " + workers);
      const TRun run = Hsum("s*.bin -format:md5sum " + workers, "/dev/null",
                            WithFaults(".bin", faults, tally.string()));
      EXPECT_EQ(run.ExitCode, 0) << run.Err;
      std::vector<std::string> got = Lines(run.Out);
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, lines);
      EXPECT_GT(std::stoll(ReadFile(tally)), 0);

      const TRun input = Hsum("- -format:md5sum " + workers, "in.bin", WithFaults("-", faults));
      EXPECT_EQ(input.ExitCode, 0) << input.Err;
      EXPECT_EQ(input.Out, Md5sum(Root / "in.bin") + "  -\n");

      const TRun piped = Hsum("", "/dev/null",
                              WithFaults("/dev/fd/", faults) + " bash -c '\"$0\" -format:md5sum " +
                                  workers + " <(cat in.bin)'");
      EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
      EXPECT_EQ(piped.Out.substr(0, 34), Md5sum(Root / "in.bin") + "  ");
    }
  }
}

// A folder as the standard input, a closed one, and one that fails after
// 5000 bytes: a read error like any other, never an abort; a file named
// beside it is still hashed.
TEST_F(HsumReadErrors, StandardInputThatCannotBeReadIsAReadError) {
  WriteFile(Root / "good.txt", "good");
  WriteFile(Root / "in.bin", RandomBytes(70000, 3));
  struct TCase {
    std::string StdinFrom;
    std::string Wrapper;
    std::string Reason;
  } cases[] = {
      {".", "", "Is a directory"},
      {"&-", "", "Bad file descriptor"},
      {"in.bin", WithFaults("-", "eio@5000"), "Input/output error"},
  };
  for (const TCase& c : cases) {
    for (const std::string& workers : WorkerSwitches) {
      SCOPED_TRACE(c.StdinFrom + " " + workers);
      const TRun plain = Hsum("-format:md5sum - good.txt " + workers, c.StdinFrom, c.Wrapper);
      EXPECT_EQ(plain.ExitCode, 1);
      EXPECT_EQ(plain.Err, "hsum: -: " + c.Reason + "\n");
      EXPECT_EQ(plain.Out, Md5sum(Root / "good.txt") + "  good.txt\n");

      const TRun run = Hsum("- good.txt " + workers, c.StdinFrom, c.Wrapper);
      EXPECT_EQ(run.ExitCode, 1);
      EXPECT_EQ(run.Err, "Read error on the standard input (" + c.Reason + ")\n");
      EXPECT_NE(run.Out.find("Error reading file: -\n"), std::string::npos) << run.Out;
      EXPECT_EQ(SumsIn(run.Out), std::vector<std::string>{Md5sum(Root / "good.txt")});
    }
  }
}

// 4,000 files in an md5sum list of about 170 KB.
class HsumListReadErrors : public HsumReadErrors {
 protected:
  void SetUp() override {
    HsumReadErrors::SetUp();
    if (IsSkipped()) return;
    for (int i = 0; i < 4000; ++i) {
      WriteFile(Root / ("d/file-" + std::to_string(i) + ".txt"), std::to_string(i));
    }
    std::system(("cd '" + Root.string() + "' && md5sum d/* > list.md5").c_str());
  }
};

// A list whose read fails checks nothing it read as if it were the whole
// list: the reason on the standard error stream, no count line, exit code 1.
TEST_F(HsumListReadErrors, ListThatFailsMidWayIsNotCheckedAsAShorterList) {
  const TRun whole = Hsum("-check:list.md5 -q");
  ASSERT_EQ(whole.ExitCode, 0) << whole.Out << whole.Err;
  EXPECT_NE(whole.Out.find("Listed files: 4000 - OK 4000"), std::string::npos);
  // The first read, a window boundary, in the middle of a line.
  for (const std::string at : {"0", "131072", "131075"}) {
    for (const std::string& workers : WorkerSwitches) {
      SCOPED_TRACE("eio@" + at + " " + workers);
      const TRun run =
          Hsum("-check:list.md5 " + workers, "/dev/null", WithFaults("list.md5", "eio@" + at));
      EXPECT_EQ(run.ExitCode, 1);
      EXPECT_EQ(run.Err,
                "Cannot read list \"" + (Root / "list.md5").string() + "\": Input/output error\n");
      EXPECT_EQ(run.Out.find("Listed files:"), std::string::npos) << run.Out;
      EXPECT_TRUE(SumsIn(run.Out).empty());
    }
  }
}

// An hsum list is read whole before it is checked; a list on the standard
// input fails as a file does.
TEST_F(HsumListReadErrors, HsumListAndListOnTheStandardInputThatFail) {
  ASSERT_EQ(Hsum("d -out:sums.txt").ExitCode, 0);
  for (const std::string at : {"0", "131075"}) {
    SCOPED_TRACE(at);
    const TRun run = Hsum("-check:sums.txt", "/dev/null", WithFaults("sums.txt", "eio@" + at));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err,
              "Cannot read list \"" + (Root / "sums.txt").string() + "\": Input/output error\n");
    EXPECT_EQ(run.Out.find("Listed files:"), std::string::npos);
  }
  const TRun folder = Hsum("-check:-", ".");
  EXPECT_EQ(folder.ExitCode, 1);
  EXPECT_EQ(folder.Err, "Cannot read list \"-\": Is a directory\n");
  const TRun failing = Hsum("-check:-", "list.md5", WithFaults("-", "eio@100000"));
  EXPECT_EQ(failing.ExitCode, 1);
  EXPECT_EQ(failing.Err, "Cannot read list \"-\": Input/output error\n");
  EXPECT_EQ(failing.Out.find("Listed files:"), std::string::npos);
}

// An md5sum list is checked batch by batch while it is read: the lines of a
// batch checked before the failure stand, but no count line follows them.
TEST_F(HsumReadErrors, ListThatFailsAfterABatchGivesNoCountLine) {
  WriteFile(Root / "a.txt", "a");
  const std::string line = Md5sum(Root / "a.txt") + "  a.txt\n";
  std::string list;
  for (int i = 0; i < 10000; ++i) list += line;
  WriteFile(Root / "list.md5", list);
  const std::string failAt = std::to_string(9000 * line.size());
  for (const std::string& workers : WorkerSwitches) {
    SCOPED_TRACE(workers);
    const TRun run =
        Hsum("-check:list.md5 " + workers, "/dev/null", WithFaults("list.md5", "eio@" + failAt));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err,
              "Cannot read list \"" + (Root / "list.md5").string() + "\": Input/output error\n");
    EXPECT_GE(SumsIn(run.Out).size(), 8192u);
    EXPECT_EQ(run.Out.find("Listed files:"), std::string::npos);
    EXPECT_EQ(run.Out.find("Total Size:"), std::string::npos);
  }
}

// A names file whose read fails selects nothing: the names before the
// failure are not the selection the user gave.
TEST_F(HsumReadErrors, NamesFileThatFailsMidWayHashesNothing) {
  std::string names;
  for (int i = 0; i < 6000; ++i) {
    const std::string name = "n/name-" + std::to_string(i) + ".txt";
    names += name + "\n";
    if (i % 1000 == 0) WriteFile(Root / name, std::to_string(i));
  }
  WriteFile(Root / "names.txt", names);
  // Names of files that do not exist fail the run too: only the six there.
  const TRun whole = Hsum("-files:names.txt -format:md5sum");
  EXPECT_EQ(Lines(whole.Out).size(), 6u);
  // The first read, the end of the first chunk (64 KiB), in the middle of a line.
  for (const std::string at : {"0", "65536", "70001"}) {
    for (const std::string& workers : WorkerSwitches) {
      SCOPED_TRACE("eio@" + at + " " + workers);
      const TRun run =
          Hsum("-files:names.txt " + workers, "/dev/null", WithFaults("names.txt", "eio@" + at));
      EXPECT_EQ(run.ExitCode, 1);
      // The names read before the failure that name nothing have their
      // lines before it.
      EXPECT_EQ(Lines(run.Err).back(), "Cannot read names from \"" + (Root / "names.txt").string() +
                                           "\": Input/output error");
      EXPECT_TRUE(SumsIn(run.Out).empty());
      EXPECT_EQ(run.Out.find("Total Size:"), std::string::npos);
    }
  }
  const TRun input = Hsum("-files:-", "names.txt", WithFaults("-", "eio@70001"));
  EXPECT_EQ(input.ExitCode, 1);
  EXPECT_EQ(Lines(input.Err).back(), "Cannot read names from \"-\": Input/output error");
  EXPECT_TRUE(SumsIn(input.Out).empty());
}

}  // namespace
