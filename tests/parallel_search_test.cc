// parallel_search_test.cc - runs hsum over trees whose folders several
// threads list at once: every line, the error stream, the list in each format
// and the exit code must be those of the run with one worker, whose search
// lists one folder after the other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/hsum_run.h"
#include "tests/watchdog.h"

namespace {

using namespace hsum::testing_support;

class HsumParallelSearch : public HsumRun {
 protected:
  // A run that ends within the deadline or is killed.
  TRun Hsum(const std::string& arguments, const std::string& wrapper = "") {
    const std::string seconds = std::to_string(WatchedDeadline.count());
    const TRun run = HsumRun::Hsum(arguments, "/dev/null", wrapper + " timeout -k 5 " + seconds);
    EXPECT_TRUE(run.ExitCode != 124 && run.ExitCode != 137)
        << "hsum " << arguments << " did not end within " << seconds << " seconds: it hangs";
    return run;
  }

  // Thousands of folders of a few files each, named in mixed case and with
  // characters between the upper-case and the lower-case letters, so that
  // the run's order (letter case aside) is not the order of the code points,
  // nor the order in which the search finds them.
  void MakeTree() {
    const std::vector<std::string> names = {"Beta",   "alpha", "_under", "GAMMA",
                                            "delta~", "Zed",   "a-b",    "A_b"};
    for (int folder = 0; folder < 2000; ++folder) {
      const std::string path = "t/" + names[folder % names.size()] + "/" +
                               names[(folder / 8) % names.size()] + std::to_string(folder);
      for (int file = 0; file < 2; ++file) {
        const int n = folder * 2 + file;
        WriteFile(Root / path / names[(n + 3) % names.size()],
                  RandomBytes(static_cast<std::size_t>(n * 7919 % 6000), static_cast<unsigned>(n)));
      }
    }
    WriteFile(Root / "t/large.bin", RandomBytes(3 * 1048576 + 11, 7));
    WriteFile(Root / "t/bad-sector.bin", RandomBytes(300000, 8));
    WriteFile(Root / "t/Locked", "no access");
    fs::permissions(Root / "t/Locked", fs::perms::none);
    for (const char* closed : {"t/alpha/Closed", "t/Zed/closed2"}) {
      WriteFile(Root / closed / "inside", "never listed");
      fs::permissions(Root / closed, fs::perms::none);
    }
    ASSERT_EQ(std::system(("mkfifo '" + (Root / "t/Beta/fifo").string() + "'").c_str()), 0);
  }

  void OpenTree() {
    for (const char* closed : {"t/alpha/Closed", "t/Zed/closed2"}) {
      fs::permissions(Root / closed, fs::perms::all);
    }
  }
};

TEST_F(HsumParallelSearch, EveryOutputIsTheOneWorkersRun) {
  MakeTree();
  // Permissions do not bind root: run as nobody then. The faults stand for a
  // sector that cannot be read, met by whichever thread reads the file.
  const bool asRoot = std::system("test \"$(id -u)\" = 0") == 0;
  fs::permissions(Root, fs::perms::all);
  const std::string wrapper = WithFaults("bad-sector", "eio@200000") +
                              (asRoot ? " setpriv --reuid=65534 --regid=65534 --clear-groups" : "");
  struct TCase {
    std::string Arguments;
    std::string List;
  };
  const std::vector<TCase> cases = {
      {"t -s -out:sums.txt", "sums.txt"},
      {"t -s -format:md5sum -out:sums.md5", "sums.md5"},
      {"t -s -format:md5sum", ""},
      {"t/alpha t -s -format:bsd", ""},
  };
  for (const TCase& test : cases) {
    TRun one;
    std::string oneList;
    for (const std::string workers : {"1", "2", "8"}) {
      const std::string where = test.Arguments + " -j:" + workers;
      const TRun run = Hsum(test.Arguments + " -j:" + workers, wrapper);
      const std::string list = test.List.empty() ? "" : ReadFile(Root / test.List);
      if (workers == "1") {
        one = run;
        oneList = list;
        EXPECT_EQ(run.ExitCode, 1) << where;
        EXPECT_NE(run.Err.find("Cannot search folder: "), std::string::npos) << where;
        EXPECT_GT(Lines(run.Out).size(), 4000U) << where;
        continue;
      }
      EXPECT_EQ(run.ExitCode, one.ExitCode) << where;
      EXPECT_EQ(ShownWithoutRate(run.Out), ShownWithoutRate(one.Out)) << where;
      EXPECT_EQ(run.Err, one.Err) << where;
      EXPECT_EQ(list, oneList) << where;
    }
  }
  OpenTree();
  // The sums are md5sum's own: it checks the list of the run with 8 workers,
  // every file of the tree but those that failed.
  const fs::path checked = Root / ".checked";
  std::system(
      ("cd '" + Root.string() + "' && md5sum -c sums.md5 >'" + checked.string() + "'").c_str());
  std::size_t ok = 0;
  for (const std::string& line : Lines(ReadFile(checked))) ok += line.ends_with(": OK");
  EXPECT_EQ(ok, CanInjectFaults() ? 4001U : 4002U);
}

// Where the search finds nothing but the list file itself from an earlier
// run, a search on several threads must not let it in.
TEST_F(HsumParallelSearch, TheListFileDoesNotListItself) {
  for (int i = 0; i < 50; ++i) WriteFile(Root / "t" / ("f" + std::to_string(i)), std::to_string(i));
  for (int round = 0; round < 2; ++round) {
    const TRun run = Hsum("t -format:md5sum -out:t/sums.md5 -j:2");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const std::string list = ReadFile(Root / "t/sums.md5");
    EXPECT_EQ(Lines(list).size(), 50U) << "round " << round;
    EXPECT_EQ(list.find("sums.md5"), std::string::npos) << "round " << round;
  }
}

}  // namespace
