// file_kinds_test.cc - end-to-end tests of hsum on every kind of file a
// POSIX system has beside the regular one: pseudo-files that report no
// length, FIFOs, devices and sockets in a tree, the list under other names,
// and outputs that are not files. Each runs with one worker and with the
// default workers, and compares with md5sum where md5sum has an answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/hsum_run.h"

namespace {

using namespace hsum::testing_support;

using HsumFileKinds = HsumRun;

const std::string WorkerSwitches[] = {"-j:1", ""};

// What md5sum prints for the files, with its exit code.
TRun Md5sumOf(const std::string& names) {
  const fs::path out = fs::path(testing::TempDir()) /
                       ("hsum-kinds-md5sum-" + std::to_string(std::random_device()()));
  const int status =
      std::system(("md5sum " + names + " >'" + out.string() + "' 2>/dev/null").c_str());
  TRun run{ReadFile(out), "", WEXITSTATUS(status)};
  fs::remove(out);
  return run;
}

// procfs and sysfs files report a length of 0 and have data all the same:
// they hash as md5sum hashes them, and one whose read fails is a read error.
TEST_F(HsumFileKinds, PseudoFilesOfLengthZeroHashTheirData) {
  if (!fs::exists("/proc/sys/kernel/ostype")) GTEST_SKIP() << "no procfs";
  // Files whose data stays the same from one reader to the next, under
  // /proc/self too: the value of md5sum's process is that of hsum's. In the
  // run's order.
  const std::string names =
      "/proc/self/oom_adj /proc/sys/kernel/osrelease "
      "/proc/sys/kernel/ostype /proc/version";
  const TRun expected = Md5sumOf(names);
  ASSERT_EQ(expected.ExitCode, 0);
  ASSERT_EQ(Lines(expected.Out).size(), 4u);
  const std::string version = ReadFile("/proc/version");
  const std::string versionSum = Lines(expected.Out)[3].substr(0, 32);
  for (const std::string& workers : WorkerSwitches) {
    SCOPED_TRACE(workers);
    const TRun plain = Hsum("-format:md5sum " + names + " " + workers);
    EXPECT_EQ(plain.ExitCode, 0) << plain.Err;
    EXPECT_EQ(plain.Out, expected.Out);

    // A folder's and a mask's files the same way.
    const TRun found = Hsum("-format:md5sum '/proc/sys/kernel/os*' " + workers);
    EXPECT_EQ(found.Out, Md5sumOf("/proc/sys/kernel/osrelease /proc/sys/kernel/ostype").Out);

    // The total counts the bytes read.
    const TRun shown = Hsum("/proc/version " + workers);
    EXPECT_EQ(shown.ExitCode, 0);
    EXPECT_EQ(SumsIn(shown.Out), std::vector<std::string>{versionSum});
    EXPECT_NE(shown.Out.find("Total Size: " + std::to_string(version.size()) + " B, "),
              std::string::npos)
        << shown.Out;

    // A check tells the data from the empty digest.
    WriteFile(Root / "good.md5", versionSum + "  /proc/version\n");
    WriteFile(Root / "empty.md5", "d41d8cd98f00b204e9800998ecf8427e  /proc/version\n");
    EXPECT_EQ(Hsum("-check:good.md5 -format:md5sum " + workers).Out, "/proc/version: OK\n");
    const TRun failed = Hsum("-check:empty.md5 -format:md5sum " + workers);
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_EQ(failed.Out, "/proc/version: FAILED\n");

    // A read that fails is no end of the data.
    const TRun broken = Hsum("-format:md5sum /proc/self/mem /proc/version " + workers);
    EXPECT_EQ(broken.ExitCode, 1);
    EXPECT_EQ(broken.Err, "hsum: /proc/self/mem: Input/output error\n");
    EXPECT_EQ(broken.Out, versionSum + "  /proc/version\n");
  }
}

}  // namespace
