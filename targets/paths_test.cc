// paths_test.cc - the path vocabulary under the POSIX and the Windows rules.
#include "targets/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace hsum {
namespace {

// Each row gives one path and the four parts expected of it under one rule set. The rows lean on
// roots and near-roots, where ParentPath has to decide whether the last delimiter stays: "//x" has
// the folder "//", whose last delimiter follows another one, so the parent is "//" too.
TEST(PathsTest, SplitsAtTheLastFolderEnd) {
  struct TCase {
    TPathStyle Style;
    std::wstring Path, Folder, Name, Drive, Parent;
  } cases[] = {
      {psPosix, L"/a/b.txt", L"/a/", L"b.txt", L"/", L"/a"},
      {psPosix, L"/a/b/", L"/a/b/", L"", L"/", L"/a/b"},
      {psPosix, L"/foo", L"/", L"foo", L"/", L"/"},
      {psPosix, L"/", L"/", L"", L"/", L"/"},
      {psPosix, L"//x", L"//", L"x", L"/", L"//"},
      {psPosix, L"a/b", L"a/", L"b", L"", L"a"},
      {psPosix, L"b.txt", L"", L"b.txt", L"", L""},
      // A colon or a backslash is part of a POSIX name.
      {psPosix, L"/d/C:x", L"/d/", L"C:x", L"/", L"/d"},
      {psPosix, L"C:\\x\\y", L"", L"C:\\x\\y", L"", L""},
      {psPosix, L"", L"", L"", L"", L""},
      {psWindows, L"C:\\a\\b.txt", L"C:\\a\\", L"b.txt", L"C:", L"C:\\a"},
      {psWindows, L"C:\\foo", L"C:\\", L"foo", L"C:", L"C:\\"},
      {psWindows, L"C:\\", L"C:\\", L"", L"C:", L"C:\\"},
      // A drive colon ends the folder part too.
      {psWindows, L"C:x.txt", L"C:", L"x.txt", L"C:", L"C:"},
      {psWindows, L"\\\\server\\share\\dir\\f", L"\\\\server\\share\\dir\\", L"f",
       L"\\\\server\\share", L"\\\\server\\share\\dir"},
      {psWindows, L"\\\\server\\share\\dir", L"\\\\server\\share\\", L"dir", L"\\\\server\\share",
       L"\\\\server\\share"},
      {psWindows, L"\\\\server", L"\\\\", L"server", L"\\\\server", L"\\\\"},
      {psWindows, L"\\foo", L"\\", L"foo", L"", L""},
      {psWindows, L"a/b", L"", L"a/b", L"", L""},
  };
  for (const auto& c : cases) {
    const std::wstring folder = FolderPart(c.Path, c.Style);
    EXPECT_EQ(folder, c.Folder) << c.Path;
    EXPECT_EQ(NamePart(c.Path, c.Style), c.Name) << c.Path;
    // Folder and name must rebuild the path exactly, so no character is lost or doubled at the
    // cut, even when one of the parts is empty.
    EXPECT_EQ(folder + NamePart(c.Path, c.Style), c.Path) << c.Path;
    EXPECT_EQ(DrivePart(c.Path, c.Style), c.Drive) << c.Path;
    EXPECT_EQ(ParentPath(c.Path, c.Style), c.Parent) << c.Path;
  }
}

// Adding leaves a path that already ends with the delimiter alone, and removing takes off a single
// one, so "/a//" becomes "/a/". The other style's delimiter does not count: "a\" under the POSIX
// rules gains a "/", and "a/" under the Windows rules gains a "\".
TEST(PathsTest, TrailingDelimiters) {
  struct TCase {
    TPathStyle Style;
    std::wstring Path, Added, Removed;
  } cases[] = {
      {psPosix, L"", L"/", L""},           {psPosix, L"/", L"/", L""},
      {psPosix, L"/a", L"/a/", L"/a"},     {psPosix, L"/a/", L"/a/", L"/a"},
      {psPosix, L"/a//", L"/a//", L"/a/"}, {psPosix, L"a\\", L"a\\/", L"a\\"},
      {psWindows, L"C:", L"C:\\", L"C:"},  {psWindows, L"C:\\a\\", L"C:\\a\\", L"C:\\a"},
      {psWindows, L"a/", L"a/\\", L"a/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddTrailingDelimiter(c.Path, c.Style), c.Added) << c.Path;
    EXPECT_EQ(RemoveTrailingDelimiter(c.Path, c.Style), c.Removed) << c.Path;
  }
}

// "[" and "{" lie 32 apart, the same distance as "A" and "a", so a fold that shifted characters
// without checking the letter range would wrongly match them.
TEST(PathsTest, SamePathIgnoresAsciiCaseOnWindowsOnly) {
  struct TCase {
    std::wstring A, B;
    // The answer expected from SamePath for the same pair under each rule set.
    bool Posix, Windows;
  } cases[] = {
      {L"/a/File.txt", L"/a/File.txt", true, true},
      {L"/a/File.txt", L"/a/file.TXT", false, true},
      {L"/a/b", L"/a/b/", false, false},
      // Only ASCII letters fold: the Windows rule is no locale's.
      {L"\u00c4", L"\u00e4", false, false},
      {L"[", L"{", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SamePath(c.A, c.B, psPosix), c.Posix) << c.A << " " << c.B;
    EXPECT_EQ(SamePath(c.A, c.B, psWindows), c.Windows) << c.A << " " << c.B;
  }
}

// A mask character in a folder name does not count. In "C:*.txt" the name starts after the colon,
// so the star belongs to it although the path holds no delimiter.
TEST(PathsTest, OnlyTheNamePartMakesAMask) {
  EXPECT_TRUE(HasWildcard(L"/d/*.txt", psPosix));
  EXPECT_TRUE(HasWildcard(L"/d/a?", psPosix));
  EXPECT_FALSE(HasWildcard(L"/d*/a.txt", psPosix));
  EXPECT_FALSE(HasWildcard(L"/d/a.txt", psPosix));
  EXPECT_FALSE(HasWildcard(L"C:\\d*\\a.txt", psWindows));
  EXPECT_TRUE(HasWildcard(L"C:*.txt", psWindows));
}

// The same text can be rooted under one rule set and relative under the other: "\a" only under the
// Windows rules, "/a" only under the POSIX rules.
TEST(PathsTest, RootedPathsByEachRuleSet) {
  EXPECT_TRUE(IsRootedPath(L"/a", psPosix));
  EXPECT_FALSE(IsRootedPath(L"a/b", psPosix));
  EXPECT_FALSE(IsRootedPath(L"\\a", psPosix));
  EXPECT_FALSE(IsRootedPath(L"", psPosix));
  EXPECT_TRUE(IsRootedPath(L"\\a", psWindows));
  EXPECT_TRUE(IsRootedPath(L"C:\\a", psWindows));
  EXPECT_TRUE(IsRootedPath(L"\\\\server\\share\\a", psWindows));
  EXPECT_FALSE(IsRootedPath(L"a\\b", psWindows));
  EXPECT_FALSE(IsRootedPath(L"/a", psWindows));
}

// A list's folder line ends with the delimiter of the system that wrote it,
// which tells whether a "\\" in it is a delimiter or a character of a name.
TEST(PathsTest, ListFoldersOfEitherSystemByEachRuleSet) {
  // InStyle is the folder expected back. It differs from Folder only in rows whose last character
  // is not the style's delimiter; "C:\data/sub\" keeps its inner "/" under the Windows rules
  // because it ends with "\".
  struct TCase {
    TPathStyle Style;
    std::wstring Folder, InStyle;
  } cases[] = {
      {psPosix, L"/data/sub/", L"/data/sub/"},
      {psPosix, L"/data/a\\b/", L"/data/a\\b/"},
      {psPosix, L"C:\\data\\sub\\", L"C:/data/sub/"},
      {psPosix, L"\\\\server\\share/x\\", L"//server/share/x/"},
      {psWindows, L"C:\\data\\sub\\", L"C:\\data\\sub\\"},
      {psWindows, L"C:\\data/sub\\", L"C:\\data/sub\\"},
      {psWindows, L"/data/sub/", L"\\data\\sub\\"},
      {psWindows, L"/data/a\\b/", L"\\data\\a\\b\\"},
      {psPosix, L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderInStyle(c.Folder, c.Style), c.InStyle) << c.Folder;
  // WithDelimitersOf does not look at how the text ends and turns every delimiter, so under the
  // POSIX rules the "\" changes here, where FolderInStyle could have kept it. The colon is left
  // alone in both cases.
  EXPECT_EQ(WithDelimitersOf(L"a/b\\c:d", psWindows), L"a\\b\\c:d");
  EXPECT_EQ(WithDelimitersOf(L"a/b\\c:d", psPosix), L"a/b/c:d");
  std::wstring delimiters;
  // Runs through the ASCII range in rising order, which puts "/" (47) before "\" (92) in the
  // collected text and shows that no other character there passes.
  for (wchar_t c = 0; c < 128; ++c) {
    if (IsDelimiterOfAnyStyle(c)) delimiters += c;
  }
  EXPECT_EQ(delimiters, L"/\\");
}

TEST(PathsTest, ExpandPathIsTheFullPathName) {
  if constexpr (platform::IsWindows) {
    EXPECT_EQ(ExpandPath(L"C:\\a\\.\\b\\..\\c"), L"C:\\a\\c");
  } else {
    EXPECT_EQ(ExpandPath(L"/a/./b/../c"), L"/a/c");
  }
  EXPECT_EQ(ExpandPath(L""), L"");
  // The current directory differs from run to run, so the test checks only that a drive part was
  // gained and the name kept.
  const std::wstring relative = ExpandPath(L"name");
  EXPECT_FALSE(DrivePart(relative).empty());
  EXPECT_EQ(NamePart(relative), L"name");
}

TEST(PathsTest, APathThatCannotBeExpandedStaysAsGiven) {
  // This is no template, so both branches must compile on every platform, though only one of them
  // is run.
  if constexpr (platform::IsWindows) {
    GTEST_SKIP() << "a Windows folder in use cannot be removed";
  } else {
    // In a folder that is gone, relative paths have no full path.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The random number keeps runs that share the temporary directory from meeting in the same
    // folder.
    const std::filesystem::path gone = std::filesystem::temp_directory_path() /
                                       ("hsum-gone-" + std::to_string(std::random_device()()));
    std::filesystem::create_directory(gone);
    // The folder has to be entered before it is removed, since a folder that no longer exists
    // cannot be made current.
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);
    const std::wstring relative = ExpandPath(L"name.txt");
    // An absolute path needs no current directory, so it is still expanded, and "/a/.." folds away
    // to leave "/b.txt".
    const std::wstring absolute = ExpandPath(L"/a/../b.txt");
    // The current directory belongs to the whole process, so it is put back before the results are
    // checked. Both expansions have to come before this line, or "name.txt" would be expanded
    // against a folder that exists.
    std::filesystem::current_path(previous);
    EXPECT_EQ(relative, L"name.txt");
    EXPECT_EQ(absolute, L"/b.txt");
  }
}

}  // namespace
}  // namespace hsum
