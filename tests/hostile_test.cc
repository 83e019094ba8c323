// hostile_test.cc - end-to-end tests of hsum on file systems and outputs that
// work against it: huge sparse files, link loops, special files, pseudo-files,
// unreadable folders, overlong paths, closed outputs and full disks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/hsum_run.h"

namespace {

using namespace hsum::testing_support;

using HsumHostile = HsumRun;

TEST_F(HsumHostile, SparseFileBeyondFourGigabytesHashesLikeMd5sum) {
  const fs::path file = Root / "sparse.bin";
  WriteFile(file, "");
  fs::resize_file(file, 4LL * 1073741824 + 4097);
  {
    std::fstream tail(file, std::ios::in | std::ios::out | std::ios::binary);
    tail.seekp(4LL * 1073741824 + 4000);
    tail << "the end of a very large file";
  }
  const TRun run = Hsum("sparse.bin");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(SumsIn(run.Out), std::vector<std::string>{Md5sum(file)});
  EXPECT_NE(run.Out.find("Total Size: 4.00 GB, "), std::string::npos) << run.Out;
}

TEST_F(HsumHostile, LinkedFoldersAreNotEnteredSoLoopsEnd) {
  WriteFile(Root / "top/a/file.txt", "a");
  WriteFile(Root / "top/b/file.txt", "b");
  fs::create_directory_symlink(Root / "top/b", Root / "top/a/to-b");
  fs::create_directory_symlink(Root / "top/a", Root / "top/b/to-a");
  fs::create_directory_symlink(Root / "top", Root / "top/a/to-parent");
  const TRun run = Hsum("top -s");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(SumsIn(run.Out), (std::vector<std::string>{Md5sum(Root / "top/a/file.txt"),
                                                       Md5sum(Root / "top/b/file.txt")}));
}

// A device in a folder is not read: /dev/zero would never end. (Named on the
// command line, a device is read to its end, as md5sum reads it.)
TEST_F(HsumHostile, DeviceNodeGivesAnOpeningErrorWithoutAHang) {
  WriteFile(Root / "dev/a.txt", "a");
  // A device node needs privileges to make; a link to /dev/zero needs none.
  std::system(("mknod '" + (Root / "dev/zero").string() + "' c 1 5 2>/dev/null").c_str());
  fs::create_symlink("/dev/zero", Root / "dev/zero-link");
  for (const std::string target : {"dev", "'dev/z*'"}) {
    const TRun run = Hsum(target);
    EXPECT_EQ(run.ExitCode, 1) << target;
    EXPECT_NE(run.Out.find("Error opening file: "), std::string::npos) << target;
  }
}

// A folder that cannot be listed is reported and fails the run; the rest of
// the tree is still hashed.
TEST_F(HsumHostile, FolderThatCannotBeListedIsReported) {
  WriteFile(Root / "u/a.txt", "a");
  WriteFile(Root / "u/locked/secret.txt", "s");
  WriteFile(Root / "u/z.txt", "z");
  fs::permissions(Root, fs::perms::all);
  fs::permissions(Root / "u/locked", fs::perms::none);
  // Permissions do not bind root: run as nobody then.
  const bool asRoot = std::system("test \"$(id -u)\" = 0") == 0;
  const TRun run =
      Hsum("u -s", "/dev/null", asRoot ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "");
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_EQ(SumsIn(run.Out),
            (std::vector<std::string>{Md5sum(Root / "u/a.txt"), Md5sum(Root / "u/z.txt")}));
  EXPECT_EQ(run.Err,
            "Cannot search folder: " + (Root / "u/locked/").string() + " (Permission denied)\n");
  // The same when the unlistable folder is the target itself.
  const TRun target = Hsum("u/locked", "/dev/null",
                           asRoot ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "");
  EXPECT_EQ(target.ExitCode, 1);
  EXPECT_EQ(target.Err,
            "Cannot search folder: " + (Root / "u/locked/").string() + " (Permission denied)\n");
  fs::permissions(Root / "u/locked", fs::perms::all);
}

// Paths beyond the system's limit (4096 bytes) cannot be opened or listed by
// name in one call; hsum reaches them a piece at a time and hashes the whole
// tree.
TEST_F(HsumHostile, TreeDeeperThanThePathLimitIsSearchedToItsBottom) {
  WriteFile(Root / "deep/near.txt", "near");
  WriteFile(Root / "far-copy.txt", "far");
  const fs::path start = fs::current_path();
  fs::current_path(Root / "deep");
  const std::string level(200, 'd');
  for (int i = 0; i < 25; ++i) {
    fs::create_directory(level);
    fs::current_path(level);
  }
  std::ofstream("far.txt") << "far";
  fs::current_path(start);

  const TRun run = Hsum("deep -s");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(SumsIn(run.Out), (std::vector<std::string>{Md5sum(Root / "far-copy.txt"),
                                                       Md5sum(Root / "deep/near.txt")}));
  EXPECT_EQ(run.Err, "");
  // Clean up from the bottom: the whole path is too long to remove at once.
  for (int depth = 24; depth >= 0; --depth) {
    fs::current_path(Root / "deep");
    for (int i = 0; i < depth; ++i) fs::current_path(level);
    fs::remove_all(level);
  }
  fs::current_path(start);
}

TEST_F(HsumHostile, ClosedStandardOutputIsReportedAsAnError) {
  WriteFile(Root / "c/a.txt", "a");
  const std::string command =
      "cd '" + Root.string() + "' && '" HSUM_EXE "' c >&- 2>err </dev/null; echo $? >rc";
  std::system(command.c_str());
  EXPECT_EQ(std::stoi(ReadFile(Root / "rc")), 1);
  EXPECT_NE(ReadFile(Root / "err").find("EInOutError: "), std::string::npos);
}

// A list whose save fails (a full disk) keeps every file finished before,
// and no torn line: it checks out.
TEST_F(HsumHostile, ListFileThatFillsTheDiskLaterEndsTheRun) {
  for (int i = 0; i < 40; ++i) WriteFile(Root / "f" / ("file" + std::to_string(i)), "");
  for (const std::string format : {"hsum", "md5sum"}) {
    // A file-size limit of 1 KiB lets the first save through and stops a
    // later one, as a full disk would. The output goes through a pipe, which
    // the limit does not bind.
    WriteFile(Root / "run.sh", "cd '" + Root.string() +
                                   "'\n"
                                   "(trap '' XFSZ; ulimit -f 1; exec '" HSUM_EXE
                                   "' f -out:sums.txt -format:" +
                                   format +
                                   ") "
                                   "</dev/null 2>&1 | cat >out\n"
                                   "echo ${PIPESTATUS[0]} >rc\n");
    std::system(("bash '" + (Root / "run.sh").string() + "'").c_str());
    EXPECT_EQ(std::stoi(ReadFile(Root / "rc")), 1);
    const std::string out = ReadFile(Root / "out");
    EXPECT_NE(out.find("EWriteError: Stream write error"), std::string::npos) << out;
    EXPECT_EQ(out.find("Total Size"), std::string::npos);
    const std::string list = ReadFile(Root / "sums.txt");
    EXPECT_GT(Lines(list).size(), format == "hsum" ? 5u : 1u);
    EXPECT_LT(Lines(list).size(), 44u);
    EXPECT_EQ(list.back(), '\n');
    const TRun check = Hsum("-check:sums.txt");
    EXPECT_EQ(check.ExitCode, 0) << format << "\n" << check.Out << check.Err;
    EXPECT_EQ(check.Err, "") << format;
  }
}

}  // namespace
