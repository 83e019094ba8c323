// search_test.cc - what a folder or a mask selects, end to end: the same files
// as find(1) selects, with the sums that md5sum gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/hsum_run.h"

namespace {

using namespace hsum::testing_support;

// Names that hold what a mask holds ("*", "?", "."), brackets and a
// backslash, bytes that are not UTF-8, hidden files and folders, and a folder
// named like a mask. No name is one of the masks tested, which it would then
// name literally.
const char* const OddNames[] = {
    // The files of the root.
    "**", "*x.txt", "a*b.txt", "a.txt", "b", "?", "q?", "*.*z", "a.", ".profile", ".hidden*",
    "[ab]", "back\\slash", "sp ace", "\xff\xfe raw", "caf\xc3\xa9.bin",
    // Folders named like masks, and deeper ones.
    "*/in", "*/*.txt", "?d/x", "sub/[x]/y*", "sub/deep/z.txt",
    // Folders whose names begin with a full stop.
    "sub/.cache/c", ".config/x", ".config/sub/y", ".*/z", "..x/w"};

class SearchRun : public HsumRun {
 protected:
  // A tree of OddNames, a linked folder that leads out of it and one that
  // leads back to its root.
  void MakeOddTree() {
    for (const std::string name : OddNames) {
      WriteFile(Root / "tree" / name, "data of " + name);
    }
    WriteFile(Root / "outside/o.txt", "outside the tree");
    fs::create_directory_symlink(Root / "outside", Root / "tree/linked");
    fs::create_directory_symlink(Root / "tree", Root / "tree/sub/loop");
  }

  // The standard output of a shell command run in Root, its lines sorted.
  std::vector<std::string> SortedLinesOf(const std::string& command) {
    const fs::path out = Root / ".shell";
    std::system(
        ("cd '" + Root.string() + "' && LC_ALL=C " + command + " >'" + out.string() + "'").c_str());
    std::vector<std::string> lines = Lines(ReadFile(out));
    fs::remove(out);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // hsum's md5sum lines for the arguments, sorted; the run must succeed.
  std::vector<std::string> SortedSumLines(const std::string& arguments) {
    const TRun run = Hsum("-format:md5sum " + arguments);
    EXPECT_EQ(run.ExitCode, 0) << arguments << "\n" << run.Err;
    std::vector<std::string> lines = Lines(run.Out);
    std::sort(lines.begin(), lines.end());
    return lines;
  }
};

// find's md5sum lines for the files that its arguments select.
std::string FindSums(const std::string& findArguments) {
  return "find tree " + findArguments + " -exec md5sum {} +";
}

// The folders find must not enter where hsum enters none: those whose names
// begin with a full stop.
const std::string HiddenFoldersPruned = "\\( -type d -name '.*' -prune \\) -o -type f";

TEST_F(SearchRun, AFolderSelectsWhatFindSelects) {
  MakeOddTree();
  struct TCase {
    std::string Arguments;
    std::string FindArguments;
  } cases[] = {
      {"tree", "-maxdepth 1 -type f"},
      {"-s tree", HiddenFoldersPruned},
      {"-s -all tree", "-type f"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> expected = SortedLinesOf(FindSums(c.FindArguments));
    ASSERT_GT(expected.size(), 9u) << c.FindArguments;
    EXPECT_EQ(SortedSumLines(c.Arguments), expected) << c.Arguments;
  }
}

// Only the mask's "*" and "?" are wild; find's -name matches as hsum's masks
// do, a leading full stop included, for masks without "[" or "\".
TEST_F(SearchRun, AMaskSelectsWhatFindsNameSelects) {
  MakeOddTree();
  for (const std::string mask : {"a*.txt", "*.txt", "*.*", "?*", "??", "*\xc3\xa9*", "*\xff*"}) {
    const std::string quoted = "'" + mask + "'";
    EXPECT_EQ(SortedSumLines("tree/" + quoted),
              SortedLinesOf(FindSums("-maxdepth 1 -type f -name " + quoted)))
        << mask;
    EXPECT_EQ(SortedSumLines("-s tree/" + quoted),
              SortedLinesOf(FindSums(HiddenFoldersPruned + " -name " + quoted)))
        << mask;
    EXPECT_EQ(SortedSumLines("-s -all tree/" + quoted),
              SortedLinesOf(FindSums("-type f -name " + quoted)))
        << mask;
  }
}

TEST_F(SearchRun, AllAddsTheFoldersThatBeginWithAFullStopButNoLinkedFolder) {
  WriteFile(Root / "home/.config/x", "x");
  WriteFile(Root / "home/.config/.deeper/y", "y");
  WriteFile(Root / "home/doc.txt", "doc");
  WriteFile(Root / "elsewhere/e", "e");
  fs::create_directory_symlink(Root / "elsewhere", Root / "home/linked");
  fs::create_directory_symlink(Root / "home/.config", Root / "home/.linked");
  struct TCase {
    std::string Arguments;
    std::vector<std::string> Files;
  } cases[] = {
      {"home -s", {"home/doc.txt"}},
      {"home -s -all", {"home/.config/.deeper/y", "home/.config/x", "home/doc.txt"}},
      {"home -all -s", {"home/.config/.deeper/y", "home/.config/x", "home/doc.txt"}},
      // A target that names a hidden folder is searched either way.
      {"home/.config -s", {"home/.config/x"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    for (const std::string& file : c.Files) expected.push_back(Md5sum(Root / file) + "  " + file);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedSumLines(c.Arguments), expected) << c.Arguments;
  }
}

TEST_F(SearchRun, HelpHasALineForAll) {
  const TRun run = Hsum("--help");
  EXPECT_EQ(run.ExitCode, 0);
  int found = 0;
  for (const std::string& line : Lines(run.Out)) {
    if (line.rfind("  -all - ", 0) != 0) continue;
    ++found;
    EXPECT_LE(Width(line), 79u) << line;
  }
  EXPECT_EQ(found, 1) << run.Out;
}

}  // namespace
