// listnames_test.cc - tests of where an md5sum list's names lead.
#include "lists/listnames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "tests/test_files.h"

namespace hsum {
namespace {

namespace fs = std::filesystem;

TEST(ListNamesTest, OpenedPathFollowsTheSystemThroughLinks) {
  if constexpr (platform::IsWindows) GTEST_SKIP() << "Windows resolves \"..\" as text";
  const fs::path root = testing_support::OwnTempFolder("hsum-names");
  fs::create_directories(root / "other/deep");
  testing_support::WriteFile(root / "f", "f");
  // The target lies two levels down, so that "lnk/.." is "other" and not the root folder that a
  // reading as text would give.
  fs::create_directory_symlink("other/deep", root / "lnk");
  const std::wstring base = root.wstring() + L"/";
  // Only the "lnk/../f" row expects the canonical root: its path goes on from the resolved link,
  // while the others keep root as spelled.
  struct TCase {
    const wchar_t* Name;
    std::wstring Opened;
  } cases[] = {
      {L"f", base + L"f"},
      {L"./f", base + L"f"},
      {L"a//b", base + L"a/b"},
      {L"other/deep/../f", base + L"other/f"},
      {L"lnk/../f", fs::canonical(root).wstring() + L"/other/f"},
      {L"lnk/x", base + L"lnk/x"},
      {L"f/../f", L""},
      {L"nothing/../f", L""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name, c.Name + std::wcslen(c.Name)));
    const std::optional<std::wstring> path = Md5sumNamePath(base, c.Name);
    ASSERT_TRUE(path);
    // The join leaves "." and ".." in place for OpenedPath to take out.
    EXPECT_EQ(*path, base + c.Name);
    // The result itself need not exist: "a/b" was never made, and only what precedes a ".." is
    // looked up.
    EXPECT_EQ(OpenedPath(*path), c.Opened);
  }
  EXPECT_EQ(OpenedPath(L"/../x"), L"/x");
  fs::remove_all(root);
}

}  // namespace
}  // namespace hsum
