// excludes_test.cc - which paths the masks of -x: leave out, under both
// platforms' rules.
#include "targets/excludes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hsum {
namespace {

struct TExcludeCase {
  TPathStyle Style;
  std::vector<std::wstring> Masks;
  std::wstring Relative;
  bool LeftOut;
};

const TExcludeCase ExcludeCases[] = {
    // A mask without a delimiter matches a name at any depth.
    {psPosix, {L".git"}, L".git", true},
    {psPosix, {L".git"}, L"sub/.git", true},
    {psPosix, {L".git"}, L"sub/.gitignore", false},
    {psPosix, {L"*.tmp"}, L"a/b/c.tmp", true},
    {psPosix, {L"*.tmp"}, L"a/b.tmp/c", false},
    // Letter case counts on POSIX, ASCII letters' case not on Windows.
    {psPosix, {L"*.TMP"}, L"c.tmp", false},
    {psWindows, {L"*.TMP"}, L"a\\c.tmp", true},
    // A mask with a delimiter matches the whole path below the target.
    {psPosix, {L"src/gen"}, L"src/gen", true},
    {psPosix, {L"src/gen"}, L"lib/src/gen", false},
    {psPosix, {L"build/*"}, L"build/x/y.o", true},
    {psPosix, {L"/build"}, L"build", true},
    {psPosix, {L"/build"}, L"sub/build", true},
    {psPosix, {L"build/"}, L"a/build", true},
    // On Windows "/" is a delimiter too; on POSIX "\" is a character.
    {psWindows, {L"src/gen"}, L"src\\gen", true},
    {psPosix, {L"a\\b"}, L"a\\b", true},
    {psPosix, {L"a\\b"}, L"a/b", false},
    // Any of several masks.
    {psPosix, {L"x", L"node_modules"}, L"p/node_modules", true},
    {psPosix, {}, L"anything", false},
};

TEST(ExcludesTest, MasksMatchNamesOrPathsBelowTheTarget) {
  for (const TExcludeCase& c : ExcludeCases) {
    TExcludes excludes(c.Style);
    for (const std::wstring& mask : c.Masks) excludes.Add(mask);
    std::wstring masks;
    for (const std::wstring& mask : c.Masks) masks += mask + L" ";
    EXPECT_EQ(excludes.LeavesOut(c.Relative), c.LeftOut)
        << std::string(masks.begin(), masks.end()) << "| "
        << std::string(c.Relative.begin(), c.Relative.end());
  }
}

// Below a folder, a file is left out by its own name or path and by any
// folder on its way; elsewhere by its name alone.
TEST(ExcludesTest, BelowAFolderEveryFolderOnTheWayCounts) {
  TExcludes excludes(psPosix);
  excludes.Add(L".git");
  excludes.Add(L"src/gen");
  EXPECT_TRUE(excludes.LeavesOutBelow(L"/p/.git/objects/ab", L"/p/"));
  EXPECT_TRUE(excludes.LeavesOutBelow(L"/p/src/gen/x.c", L"/p/"));
  EXPECT_FALSE(excludes.LeavesOutBelow(L"/p/lib/src/gen/x.c", L"/p/"));
  EXPECT_FALSE(excludes.LeavesOutBelow(L"/p/src/x.c", L"/p/"));
  EXPECT_FALSE(excludes.LeavesOutBelow(L"/q/.git/config", L"/p/"));
  EXPECT_TRUE(excludes.LeavesOutBelow(L"/q/.git", L"/p/"));
  TExcludes windows(psWindows);
  windows.Add(L"Build");
  EXPECT_TRUE(windows.LeavesOutBelow(L"C:\\P\\build\\x.o", L"c:\\p\\"));
}

}  // namespace
}  // namespace hsum
