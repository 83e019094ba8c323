// workers_test.cc - runs hsum with several worker threads and with one over
// the same hostile tree: the lines, the list file and the exit code must not
// depend on how many threads hashed the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "digest/md5lanes.h"
#include "tests/hsum_run.h"
#include "tests/watchdog.h"

namespace {

using namespace hsum::testing_support;

// Every run here ends within the deadline or is killed: a pool whose workers
// and reporter wait for each other would otherwise hold the test until its
// time limit.
// An inner wrapper runs under the time limit, just around hsum: a faults
// wrapper there writes its tally when hsum ends, not when timeout does.
class HsumWorkers : public HsumRun {
 protected:
  TRun Hsum(const std::string& arguments, const std::string& stdinFrom = "/dev/null",
            const std::string& wrapper = "", const std::string& inner = "") {
    const std::string seconds = std::to_string(WatchedDeadline.count());
    const TRun run =
        HsumRun::Hsum(arguments, stdinFrom, wrapper + " timeout -k 5 " + seconds + " " + inner);
    // timeout's own codes for a program it ended.
    EXPECT_TRUE(run.ExitCode != 124 && run.ExitCode != 137)
        << "hsum " << arguments << " did not end within " << seconds << " seconds: it hangs";
    return run;
  }
};

TEST_F(HsumWorkers, OutputAndListDoNotDependOnTheNumberOfWorkers) {
  for (int i = 0; i < 300; ++i) {
    WriteFile(Root / "t" / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i)),
              RandomBytes(static_cast<std::size_t>(i * 37 % 5000), static_cast<unsigned>(i)));
  }
  WriteFile(Root / "t/big.bin", RandomBytes(3 * 1048576 + 5, 1));
  WriteFile(Root / "t/empty", "");
  for (const std::string& name :
       std::vector<std::string>{"sp ace", "\xc3\xbcml\xc3\xa4ut", "\xff\xfe raw", "a*b", "q?",
                                "ctl\x1b[1m", std::string(60, 'n')}) {
    WriteFile(Root / "t/names" / name, name);
  }
  WriteFile(Root / "t/locked.txt", "no access");
  fs::permissions(Root / "t/locked.txt", fs::perms::none);
  WriteFile(Root / "t/closed/inside.txt", "never listed");
  fs::permissions(Root / "t/closed", fs::perms::none);
  std::system(("mkfifo '" + (Root / "t/fifo").string() + "'").c_str());
  // A file whose size is more than it delivers, as a file that shrinks while
  // it is hashed: sysfs reports a page for a few bytes.
  const fs::path shrinking = "/sys/devices/system/cpu/online";
  if (fs::exists(shrinking)) fs::create_symlink(shrinking, Root / "t/shrinks");
  fs::permissions(Root, fs::perms::all);
  // Permissions do not bind root: run as nobody then.
  const bool asRoot = std::system("test \"$(id -u)\" = 0") == 0;
  const std::string wrapper = asRoot ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";

  TRun sequential;
  std::string sequentialList;
  for (const std::string workers : {"1", "2", "8"}) {
    const std::string list = "sums" + workers + ".txt";
    const TRun run = Hsum("t -s -j:" + workers + " -out:" + list, "/dev/null", wrapper);
    if (workers == "1") {
      sequential = run;
      sequentialList = ReadFile(Root / list);
      EXPECT_EQ(run.ExitCode, 1) << "the locked file, the FIFO and the short file fail";
      EXPECT_NE(run.Out.find("Error opening file: "), std::string::npos);
      if (fs::exists(shrinking)) {
        EXPECT_NE(run.Out.find("Error reading file: "), std::string::npos);
      }
      EXPECT_EQ(SumsIn(run.Out).size(), 309u);
      continue;
    }
    EXPECT_EQ(run.ExitCode, sequential.ExitCode) << workers;
    EXPECT_EQ(ShownWithoutRate(run.Out), ShownWithoutRate(sequential.Out)) << workers;
    EXPECT_EQ(ReadFile(Root / list), sequentialList) << workers;
    EXPECT_EQ(run.Err, sequential.Err) << workers;
  }
  fs::permissions(Root / "t/closed", fs::perms::all);
}

// Under a table of 20 descriptors the workers' lanes would want more files
// open than there are: a file that finds no descriptor waits for one of the
// run's own to close, and every file is hashed, as md5sum hashes it, in a run
// and in a check.
TEST_F(HsumWorkers, FewDescriptorsDelayFilesInsteadOfFailingThem) {
#ifdef HSUM_SANITIZED
  // UndefinedBehaviorSanitizer probes memory through a pipe of its own, and a
  // run that uses every descriptor on purpose makes that probe fail: it then
  // reports an object it could not look at as a bad one.
  GTEST_SKIP() << "the sanitizers need descriptors that this test takes away";
#endif
  std::map<std::string, std::string> expected;
  std::string md5sumList;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "t/d" + std::to_string(i % 3) + "/f" + std::to_string(i);
    WriteFile(Root / name, RandomBytes(static_cast<std::size_t>(1 + i * 40009 % 700000), i));
    expected[name] = Md5sum(Root / name);
    md5sumList += expected[name] + "  " + name + "\n";
  }
  WriteFile(Root / "list.md5", md5sumList);
  const std::string twenty = "sh -c 'ulimit -n 20; exec \"$0\" \"$@\"'";
  for (const std::string workers : {"", " -j:8", " -j:1"}) {
    for (const std::string simd : {"", "HSUM_SIMD=scalar "}) {
      const std::string where = simd + "workers" + workers;
      const TRun run = Hsum("t -s -format:md5sum" + workers, "/dev/null", simd + twenty);
      EXPECT_EQ(run.ExitCode, 0) << where << "\n" << run.Err;
      EXPECT_EQ(run.Err, "") << where;
      std::map<std::string, std::string> sums;
      for (const std::string& line : Lines(run.Out)) sums[line.substr(34)] = line.substr(0, 32);
      EXPECT_EQ(sums, expected) << where;

      const TRun check = Hsum("-check:list.md5" + workers, "/dev/null", simd + twenty);
      EXPECT_EQ(check.ExitCode, 0) << where << "\n" << check.Out;
      EXPECT_NE(check.Out.find("Listed files: 60 - OK 60, failed 0, missing 0, unreadable 0"),
                std::string::npos)
          << where << "\n"
          << check.Out;
    }
  }
}

// A system short of threads (or of address space for their stacks) refuses
// some of the threads that hsum asks for: the folders are listed and the files
// hashed by those that started, and with none by the one that prints, as with
// -j:1. The lines and the exit code are those of a run where every thread
// started, and a check with -new finds the same files.
TEST_F(HsumWorkers, ThreadsTheSystemRefusesLeaveTheWorkToThoseThatStarted) {
  if (!CanInjectFaults()) GTEST_SKIP() << "faults are made only in native POSIX builds";
  std::map<std::string, std::string> expected;
  std::string md5sumList;
  for (int i = 0; i < 120; ++i) {
    const std::string name =
        "d" + std::to_string(i % 5) + "/e" + std::to_string(i % 3) + "/f" + std::to_string(i);
    WriteFile(Root / "t" / name, RandomBytes(static_cast<std::size_t>(i * 7919 % 300000), i));
    expected["t/" + name] = Md5sum(Root / "t" / name);
    // A quarter of the files are new to the list.
    if (i % 4 != 0) md5sumList += expected["t/" + name] + "  " + name + "\n";
  }
  WriteFile(Root / "t/list.md5", md5sumList);
  expected["t/list.md5"] = Md5sum(Root / "t/list.md5");
  const TRun all = Hsum("t -s -format:md5sum -j:8");
  const TRun allChecked = Hsum("-check:t/list.md5 -new -s -j:8");
  ASSERT_EQ(all.ExitCode, 0) << all.Err;
  std::map<std::string, std::string> sums;
  for (const std::string& line : Lines(all.Out)) sums[line.substr(34)] = line.substr(0, 32);
  EXPECT_EQ(sums, expected);
  EXPECT_NE(allChecked.Out.find("Listed files: 90 - OK 90, failed 0, missing 0, unreadable 0, "
                                "ambiguous 0, moved 0, new 30"),
            std::string::npos)
      << allChecked.Out;
  EXPECT_NE(allChecked.Out.find("New file: " + (Root / "t/d0/e0/f0").string()), std::string::npos)
      << allChecked.Out;

  for (const std::string threads : {"0", "1", "3"}) {
    const fs::path tally = Root / ("tally" + threads);
    const std::string faults = WithFaults("", "threads@" + threads, tally.string());
    const TRun run = Hsum("t -s -format:md5sum -j:8", "/dev/null", "", faults);
    EXPECT_EQ(run.ExitCode, 0) << threads << "\n" << run.Err;
    EXPECT_EQ(run.Out, all.Out) << threads;
    EXPECT_EQ(run.Err, "") << threads;
    EXPECT_GT(std::stoi(ReadFile(tally)), 0) << threads << ": no thread was refused";

    const TRun check = Hsum("-check:t/list.md5 -new -s -j:8", "/dev/null", "", faults);
    EXPECT_EQ(check.ExitCode, allChecked.ExitCode) << threads << "\n" << check.Err;
    EXPECT_EQ(ShownWithoutRate(check.Out), ShownWithoutRate(allChecked.Out)) << threads;
    EXPECT_EQ(check.Err, allChecked.Err) << threads;
  }
}

// The most workers there may be hash each file as md5sum does, more files
// than workers; one more, or a count that a parser with a fixed width would
// wrap into the range, is refused before anything is hashed or written.
TEST_F(HsumWorkers, SumsMatchMd5sumAndTheSwitchIsChecked) {
  std::vector<std::string> names;
  for (int i = 0; i < 90; ++i) {
    names.push_back("f" + std::to_string(i));
    WriteFile(Root / "m" / names.back(), RandomBytes(i * 1000, i));
  }
  // Sorted without regard to case: f0, f1, f10, f11, ...
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back(Md5sum(Root / "m" / name));
  for (const std::string workers : {"-j:3", "-j:64"}) {
    const TRun run = Hsum("m " + workers);
    EXPECT_EQ(run.ExitCode, 0) << workers;
    EXPECT_EQ(run.Err, "") << workers;
    EXPECT_EQ(SumsIn(run.Out), expected) << workers;
  }
  for (const std::string bad :
       {"-j:0", "-j:x", "-j:", "-j:65", "-j:-1", "-j:4294967360", "-j:18446744073709551680"}) {
    const TRun refused = Hsum("m -out:sums.txt " + bad);
    EXPECT_EQ(refused.ExitCode, 1) << bad;
    EXPECT_EQ(refused.Out, "") << bad;
    EXPECT_EQ(refused.Err, "Invalid switch: " + bad + " (the number of workers, 1 to 64)\n");
    EXPECT_FALSE(fs::exists(Root / "sums.txt")) << bad;
  }
}

// With workers the total line's rate is the bytes over the wall time of the
// hashing: within a wide factor of the bytes over the whole run's time.
TEST_F(HsumWorkers, TotalRateIsTheBytesOverTheTimeOfTheRun) {
  for (int i = 0; i < 4; ++i) {
    const fs::path file = Root / "r" / ("f" + std::to_string(i));
    WriteFile(file, "");
    fs::resize_file(file, 64LL << 20);
  }
  const auto start = std::chrono::steady_clock::now();
  const TRun run = Hsum("r -j:2");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(run.ExitCode, 0);
  const std::size_t at = run.Out.find("Total Size: 256.0 MB, ");
  ASSERT_NE(at, std::string::npos) << run.Out;
  const double rate = std::stod(run.Out.substr(at + 22));
  const double overRun = 256.0 / seconds;
  EXPECT_GT(rate, overRun / 10) << run.Out;
  EXPECT_LT(rate, overRun * 10) << run.Out;
}

// The lanes that hash many files at once on each worker give the lines and the
// list of the one-file hashing (HSUM_SIMD=scalar), at every level this
// processor has; a level it does not know is refused with a warning, and the
// run goes on at the best level.
TEST_F(HsumWorkers, EverySimdLevelGivesTheLinesAndTheListOfTheScalarRun) {
  const std::size_t sizes[] = {0,   1,   55,  56,  63,   64,     65,         119,
                               120, 127, 128, 129, 4097, 300000, 3145728 + 7};
  std::vector<fs::path> files;
  for (unsigned copy = 0; copy < 3; ++copy) {
    for (const std::size_t size : sizes) {
      char name[16];
      std::snprintf(name, sizeof name, "s%03zu", files.size());
      files.push_back(Root / "z" / name);
      WriteFile(files.back(), RandomBytes(size, static_cast<unsigned>(files.size())));
    }
  }
  const TRun scalar = Hsum("z -s -j:2 -out:scalar.txt", "/dev/null", "HSUM_SIMD=scalar");
  ASSERT_EQ(scalar.ExitCode, 0) << scalar.Err;
  EXPECT_EQ(scalar.Err, "");
  const std::vector<std::string> sums = SumsIn(scalar.Out);
  ASSERT_EQ(sums.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(sums[i], Md5sum(files[i])) << i;
  const std::string scalarList = ReadFile(Root / "scalar.txt");

  const hsum::TSimdLevel best = hsum::BestSimdLevel();
  for (const std::string level : {"avx2", "avx512", "bogus"}) {
    if ((level == "avx2" && best < hsum::slAvx2) || (level == "avx512" && best < hsum::slAvx512)) {
      continue;  // this processor lacks the level
    }
    const std::string list = level + ".txt";
    const TRun run = Hsum("z -s -j:2 -out:" + list, "/dev/null", "HSUM_SIMD=" + level);
    EXPECT_EQ(run.ExitCode, 0) << level;
    EXPECT_EQ(ShownWithoutRate(run.Out), ShownWithoutRate(scalar.Out)) << level;
    EXPECT_EQ(ReadFile(Root / list), scalarList) << level;
    if (level == "bogus") {
      EXPECT_EQ(run.Err, "HSUM_SIMD=bogus: no such level (scalar, avx2, avx512); using " +
                             std::string(hsum::SimdLevelName(best)) + "\n");
    } else {
      EXPECT_EQ(run.Err, "") << level;
    }
  }
}

}  // namespace
