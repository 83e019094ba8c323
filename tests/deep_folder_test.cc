// deep_folder_test.cc - runs the built hsum in a working folder whose full path
// is longer than the system takes in one call (PATH_MAX), and compares its sums
// and its lists with md5sum's, which works there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/hsum_run.h"

namespace {

using namespace hsum::testing_support;

class DeepFolderRun : public HsumRun {
 protected:
  // More than twice PATH_MAX (4096 on Linux) below Root, so that a path to the
  // deepest folder takes more than one step to reach.
  static constexpr int Levels = 40;
  const std::string Step = std::string(240, 'd');

  void SetUp() override {
    HsumRun::SetUp();
    if constexpr (hsum::platform::IsWindows) GTEST_SKIP() << "a POSIX working folder";
    // No single path reaches the deepest folder: each level is made and
    // entered from the one above it. "cd -P" changes to the name itself; the
    // logical cd of dash changes to the full path, which is too long.
    std::string make;
    for (int level = 0; level < Levels; ++level) {
      make += "mkdir " + Step + " && cd -P " + Step + " && ";
    }
    ASSERT_EQ(Shell(make + "printf 'top file' >f.txt && mkdir sub && printf abc >sub/g.txt"), 0);
    ASSERT_EQ(InDeepFolder("pwd | wc -c >'" + (Root / ".length").string() + "'"), 0);
    ASSERT_GT(std::stoi(ReadFile(Root / ".length")), 2 * 4096);
  }

  void TearDown() override {
    // GNU rm walks down with a descriptor per level, so the depth is no
    // obstacle to it.
    if (!IsSkipped()) {
      EXPECT_EQ(Shell("rm -rf " + Step), 0);
      EXPECT_FALSE(fs::exists(Root / Step));
    }
    HsumRun::TearDown();
  }

  int Shell(const std::string& command) const {
    return std::system(("cd '" + Root.string() + "' && " + command).c_str());
  }

  // The shell steps from Root into the deepest folder (see SetUp).
  std::string Descent() const {
    std::string steps;
    for (int level = 0; level < Levels; ++level) steps += (level ? " && cd -P " : "cd -P ") + Step;
    return steps;
  }

  int InDeepFolder(const std::string& command) const { return Shell(Descent() + " && " + command); }

  // What a command prints in the deepest folder.
  std::string OutputInDeepFolder(const std::string& command) {
    const fs::path out = Root / ".deep-out";
    EXPECT_EQ(InDeepFolder(command + " >'" + out.string() + "'"), 0) << command;
    const std::string text = ReadFile(out);
    fs::remove(out);
    return text;
  }

  // hsum run with the deepest folder as its working folder.
  TRun HsumInDeepFolder(const std::string& arguments) {
    return Hsum(arguments, "/dev/null", "sh -c '" + Descent() + " && exec \"$0\" \"$@\"'");
  }
};

TEST_F(DeepFolderRun, FilesHashAsMd5sumHashesThem) {
  const std::vector<std::string> sums = {
      OutputInDeepFolder("md5sum <f.txt").substr(0, 32),
      OutputInDeepFolder("md5sum <sub/g.txt").substr(0, 32),
  };
  struct TCase {
    std::string Arguments;
    std::vector<std::string> Sums;
  };
  const TCase cases[] = {
      {"f.txt", {sums[0]}}, {"-s .", sums},         {"-s . -j:4", sums},
      {"sub", {sums[1]}},   {"'*.txt'", {sums[0]}},
  };
  for (const TCase& test : cases) {
    const TRun run = HsumInDeepFolder(test.Arguments);
    EXPECT_EQ(run.ExitCode, 0) << test.Arguments << "\n" << run.Err;
    EXPECT_EQ(SumsIn(run.Out), test.Sums) << test.Arguments;
    EXPECT_EQ(run.Err, "") << test.Arguments;
  }
}

TEST_F(DeepFolderRun, Md5sumLinesNameFilesAsMd5sumDoes) {
  const std::pair<std::string, std::string> cases[] = {
      {"-format:md5sum f.txt", "md5sum f.txt"},
      {"-format:md5sum -s . -j:1", "md5sum ./f.txt ./sub/g.txt"},
      {"-format:bsd -s . -j:4", "md5sum --tag ./f.txt ./sub/g.txt"},
  };
  for (const auto& [arguments, peer] : cases) {
    const TRun run = HsumInDeepFolder(arguments);
    EXPECT_EQ(run.ExitCode, 0) << arguments << "\n" << run.Err;
    EXPECT_EQ(run.Out, OutputInDeepFolder(peer)) << arguments;
  }
}

TEST_F(DeepFolderRun, ListFilesAreWrittenThereAndCheckOut) {
  const TRun md5List = HsumInDeepFolder("-format:md5sum -s . -out:sums.md5");
  EXPECT_EQ(md5List.ExitCode, 0) << md5List.Err;
  EXPECT_EQ(OutputInDeepFolder("cat sums.md5"), OutputInDeepFolder("md5sum f.txt sub/g.txt"));

  // This list holds the first one too.
  const TRun hsumList = HsumInDeepFolder("-s . -out:sums.txt");
  EXPECT_EQ(hsumList.ExitCode, 0) << hsumList.Err;
  const std::string listed = OutputInDeepFolder("cat sums.txt");
  for (const std::string name : {"f.txt", "sums.md5", "g.txt"}) {
    EXPECT_NE(listed.find("\r\n" + name + " "), std::string::npos) << name << "\n" << listed;
  }

  for (const auto& [list, verdict] : {std::pair{"sums.md5", "OK 2, failed 0, missing 0"},
                                      std::pair{"sums.txt", "OK 3, failed 0, missing 0"}}) {
    const TRun check = HsumInDeepFolder(std::string("-check:") + list);
    EXPECT_EQ(check.ExitCode, 0) << list << "\n" << check.Out << check.Err;
    EXPECT_NE(check.Out.find(verdict), std::string::npos) << check.Out;
  }
  // A changed file fails the check there too.
  ASSERT_EQ(InDeepFolder("printf changed >sub/g.txt"), 0);
  EXPECT_EQ(HsumInDeepFolder("-check:sums.md5").ExitCode, 1);
}

}  // namespace
