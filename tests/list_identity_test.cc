// list_identity_test.cc - the sum list file is left out of its own run under
// every path that leads to it, not only under the path -out: gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/hsum_run.h"

namespace {

using namespace hsum::testing_support;

class ListIdentityRun : public HsumRun {
 protected:
  void SetUp() override {
    HsumRun::SetUp();
    WriteFile(Root / "real/a.txt", "in the real folder");
    WriteFile(Root / "real/sub/b.txt", "below it");
    WriteFile(Root / "other/c.txt", "in another folder");
    // A file of the list's name that is another file is hashed like any.
    WriteFile(Root / "same-name/sums.txt", "not the list");
    fs::create_directory_symlink("real", Root / "link");
  }
};

TEST_F(ListIdentityRun, TheListIsNeverHashedIntoItself) {
  struct TCase {
    std::string Targets;
    std::string List;
    // Files that the list holds, below Root.
    std::vector<std::string> Hashed;
    // The list gets a second name in other/ after the first run.
    bool HardLink = false;
  };
  const TCase cases[] = {
      {"link", "real/sums.txt", {"real/a.txt"}},
      {"link -s", "real/sums.txt", {"real/a.txt", "real/sub/b.txt"}},
      {"link/sub/..", "real/sums.txt", {"real/a.txt"}},
      {"link", "link/../real/sums.txt", {"real/a.txt"}},
      {"real", "link/sums.txt", {"real/a.txt"}},
      {"other", "real/sums.txt", {"other/c.txt"}, true},
      {"same-name other", "real/sums.txt", {"other/c.txt", "same-name/sums.txt"}, true},
  };
  for (const std::string format : {"", " -format:md5sum"}) {
    for (const std::string workers : {" -j:1", " -j:4"}) {
      for (const TCase& test : cases) {
        const std::string arguments = test.Targets + " -out:" + test.List + format + workers;
        fs::remove(Root / "real/sums.txt");
        fs::remove(Root / "other/sums.txt");
        const TRun first = Hsum(arguments);
        ASSERT_EQ(first.ExitCode, 0) << arguments << "\n" << first.Err;
        const std::string list = ReadFile(Root / "real/sums.txt");
        if (test.HardLink) fs::create_hard_link(Root / "real/sums.txt", Root / "other/sums.txt");

        const TRun second = Hsum(arguments);
        EXPECT_EQ(second.ExitCode, 0) << arguments << "\n" << second.Err;
        std::vector<std::string> sums;
        for (const std::string& file : test.Hashed) sums.push_back(Md5sum(Root / file));
        EXPECT_EQ(SumsIn(first.Out), sums) << arguments;
        EXPECT_EQ(SumsIn(second.Out), sums) << arguments;
        EXPECT_EQ(ReadFile(Root / "real/sums.txt"), list) << arguments;
      }
    }
  }
}

}  // namespace
