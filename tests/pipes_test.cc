// pipes_test.cc - pipes and devices named on the command line as targets,
// lists and names files: read like the standard input to their end, named as
// given, their sums compared with md5sum's; a pipe inside a folder never
// holds a run up, nor does one that stays silent when the run ends early.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/hsum_run.h"
#include "tests/watchdog.h"

namespace {

using namespace hsum::testing_support;

class HsumPipes : public HsumRun {
 protected:
  void SetUp() override {
    HsumRun::SetUp();
    // More than a pipe holds and more than one read-ahead window.
    WriteFile(Root / "big.bin", RandomBytes(3 * 1048576 + 7, 1));
    WriteFile(Root / "small.bin", RandomBytes(100, 2));
    WriteFile(Root / "abc.txt", "abc");
  }

  // Runs hsum from a bash script, where <(...) names a pipe; script ends
  // with the arguments of hsum, which runs as "$0".
  TRun InBash(const std::string& script) {
    return Hsum("", "/dev/null", "bash -c '" + script + "'");
  }
};

// The md5sum lines of a run: each one's sum and name.
std::vector<std::pair<std::string, std::string>> Md5sumLines(const std::string& out) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const std::string& line : Lines(out)) {
    lines.push_back({line.substr(0, 32), line.size() > 34 ? line.substr(34) : ""});
  }
  return lines;
}

TEST_F(HsumPipes, ProcessSubstitutionsAreHashedToTheirEndFirstInTheOrderGiven) {
  for (const std::string workers : {"", " -j:1", " -j:4"}) {
    const TRun run = InBash("\"$0\" -format:md5sum" + workers +
                            " small.bin <(cat big.bin) <(cat abc.txt) <(cat small.bin)");
    EXPECT_EQ(run.ExitCode, 0) << workers << "\n" << run.Err;
    EXPECT_EQ(run.Err, "") << workers;
    const auto lines = Md5sumLines(run.Out);
    ASSERT_EQ(lines.size(), 4u) << workers << "\n" << run.Out;
    const std::string expected[] = {Md5sum(Root / "big.bin"), Md5sum(Root / "abc.txt"),
                                    Md5sum(Root / "small.bin"), Md5sum(Root / "small.bin")};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(lines[i].first, expected[i]) << workers << " line " << i;
      // Named as bash named it for hsum.
      EXPECT_EQ(lines[i].second.rfind("/dev/fd/", 0), i < 3 ? 0u : std::string::npos)
          << workers << " line " << i;
    }
    EXPECT_EQ(lines[3].second, "small.bin") << workers;
  }
}

TEST_F(HsumPipes, DevStdinAndDevicesAreReadToTheirEndAndNamedSo) {
  const std::string pipedIn = "sh -c 'cat big.bin | \"$0\" \"$@\"'";
  const TRun plain = Hsum("/dev/stdin -format:md5sum", "/dev/null", pipedIn);
  EXPECT_EQ(plain.ExitCode, 0) << plain.Err;
  EXPECT_EQ(plain.Out, Md5sum(Root / "big.bin") + "  /dev/stdin\n");

  const TRun own = Hsum("/dev/stdin -j:2", "/dev/null", pipedIn);
  EXPECT_EQ(own.ExitCode, 0) << own.Err;
  EXPECT_NE(own.Out.find("Reading file: /dev/stdin"), std::string::npos) << own.Out;
  EXPECT_EQ(SumsIn(own.Out), std::vector<std::string>{Md5sum(Root / "big.bin")});
  EXPECT_NE(own.Out.find("Total Size: 3.0 MB"), std::string::npos) << own.Out;

  const TRun device = Hsum("/dev/null -format:md5sum");
  EXPECT_EQ(device.ExitCode, 0) << device.Err;
  EXPECT_EQ(device.Out, Md5sum("/dev/null") + "  /dev/null\n");
}

TEST_F(HsumPipes, ANamedFifoWaitsForItsWriter) {
  ASSERT_EQ(std::system(("mkfifo '" + (Root / "fifo").string() + "'").c_str()), 0);
  // The writer starts after hsum has begun to wait for it.
  const TRun run = Hsum("fifo small.bin -format:md5sum", "/dev/null",
                        "sh -c '(sleep 1; cat big.bin > fifo) & exec \"$0\" \"$@\"'");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out,
            Md5sum(Root / "big.bin") + "  fifo\n" + Md5sum(Root / "small.bin") + "  small.bin\n");
}

TEST_F(HsumPipes, ListsAndNamesComeThroughPipes) {
  const std::string good = Md5sum(Root / "small.bin");
  const std::string bad(32, '0');
  struct TCase {
    std::string Script;
    int ExitCode;
    std::string Expected;
  };
  const TCase cases[] = {
      {"\"$0\" -check:<(md5sum big.bin small.bin) -j:2", 0,
       "Listed files: 2 - OK 2, failed 0, missing 0"},
      {"\"$0\" -check:<(md5sum big.bin small.bin) -j:1", 0,
       "Listed files: 2 - OK 2, failed 0, missing 0"},
      {"\"$0\" -check:<(echo " + bad + "  small.bin; echo " + good + "  gone.bin)", 1,
       "Listed files: 2 - OK 0, FAILED 1, missing 1"},
      {"md5sum abc.txt | \"$0\" -check:/dev/stdin", 0,
       "Listed files: 1 - OK 1, failed 0, missing 0"},
      {"\"$0\" -files:<(printf \"small.bin\\nabc.txt\\n\") -format:md5sum", 0,
       Md5sum(Root / "abc.txt") + "  abc.txt\n" + good + "  small.bin\n"},
  };
  for (const TCase& c : cases) {
    const TRun run = InBash(c.Script);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Script << "\n" << run.Out << run.Err;
    EXPECT_NE(run.Out.find(c.Expected), std::string::npos) << c.Script << "\n" << run.Out;
  }
}

// A run that fails while a worker waits for a FIFO ends with its report: the
// list file fails on the line of the first pipe, while the FIFO has no
// writer, a writer that never writes, or one that wrote a byte and keeps
// silent. The waiting worker is stopped, so that hsum neither waits for ever
// nor leaves a thread behind.
TEST_F(HsumPipes, AFailedListEndsTheRunWhileAFifoKeepsSilent) {
  ASSERT_EQ(std::system(("mkfifo '" + (Root / "fifo").string() + "'").c_str()), 0);
  const std::string seconds = std::to_string(WatchedDeadline.count());
  // Each writer is hsum's own descriptor 3, opened for reading and writing so
  // that the shell does not wait for a reader.
  const std::string writers[] = {"", "exec 3<>fifo; ", "exec 3<>fifo; printf x >&3; "};
  if (!CanInjectFaults()) GTEST_SKIP() << "no fault library";
  for (const std::string& writer : writers) {
    SCOPED_TRACE("writer \"" + writer + "\"");
    const TRun run = Hsum(
        "", "/dev/null",
        WithFaults("sums.md5", "enospc@0") + " timeout -k 5 " + seconds + " bash -c '" + writer +
            "exec \"$0\" -format:md5sum -j:2 <(cat abc.txt) fifo small.bin -out:sums.md5'");
    EXPECT_EQ(run.ExitCode, 1) << "124 or 137: it hangs";
    EXPECT_EQ(run.Err, "EWriteError: Stream write error\nhsum: " + (Root / "sums.md5").string() +
                           ": No space left on device\n");
    EXPECT_EQ(SumsIn(run.Out), std::vector<std::string>{Md5sum(Root / "abc.txt")}) << run.Out;
  }
}

// Only a name given on the command line is read as a pipe: one found in a
// folder, by a mask or in a names file fails at once as a file that does not
// open, and the run goes on without waiting for a writer that never comes.
TEST_F(HsumPipes, APipeThatIsNotNamedOnTheCommandLineNeverHoldsTheRunUp) {
  WriteFile(Root / "t/a.bin", "a");
  ASSERT_EQ(std::system(("mkfifo '" + (Root / "t/fifo").string() + "'").c_str()), 0);
  WriteFile(Root / "names.txt", "t/fifo\nt/a.bin\n");
  const std::string a = Md5sum(Root / "t/a.bin");
  for (const std::string targets : {"t", "'t/*'", "-files:names.txt"}) {
    for (const std::string workers : {" -j:1", " -j:3"}) {
      const TRun run = Hsum(targets + workers + " -format:md5sum");
      EXPECT_EQ(run.ExitCode, 1) << targets << workers;
      EXPECT_EQ(run.Out, a + "  t/a.bin\n") << targets << workers;
      EXPECT_EQ(run.Err, "hsum: t/fifo: Not a regular file\n") << targets << workers;
    }
  }
}

}  // namespace
