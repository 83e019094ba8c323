// gone_folder_test.cc - hsum in a current folder that has been removed, where a relative
// name has no full path.
#include <string>
#include <vector>

#include "tests/hsum_run.h"

namespace hsum::testing_support {
namespace {

// The wrapper that runs hsum in a folder removed before it starts.
const std::string InGoneFolder = "mkdir gone && cd gone && rmdir ../gone && LC_ALL=C";

TEST_F(HsumRun, RelativeNamesInAGoneFolderFailForThemselves) {
  WriteFile(Root / "a.txt", "a");
  const std::string file = "'" + (Root / "a.txt").string() + "'";

  // The list's name stays its name: it cannot be created, so nothing is hashed.
  TRun run = Hsum(file + " -out:sums.txt", "/dev/null", InGoneFolder);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("Cannot create file \"sums.txt\""), std::string::npos) << run.Err;
  EXPECT_TRUE(SumsIn(run.Out).empty()) << run.Out;

  run = Hsum(file + " missing.txt", "/dev/null", InGoneFolder);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Out.find("Error opening file: missing.txt"), std::string::npos) << run.Out;
  EXPECT_EQ(SumsIn(run.Out), std::vector<std::string>{Md5sum(Root / "a.txt")});

  run = Hsum("-check:sums.md5", "/dev/null", InGoneFolder);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("sums.md5"), std::string::npos) << run.Err;
}

}  // namespace
}  // namespace hsum::testing_support
