// posix_files_test.cc - tests of the list file's encoding and of file identity
// on POSIX.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "text/utf8.h"

namespace hsum::platform {
namespace {

TEST(ListFileTextTest, IsTheInverseOfListFileBytes) {
  const std::pair<std::string, std::wstring> cases[] = {
      {"", L""}, {"a b.txt", L"a b.txt"}, {"\xc3\xbc\xff\\\r", L"\u00fc\xdcff\\\r"}};
  for (const auto& [bytes, text] : cases) {
    for (const bool utf8First : {false, true}) {
      EXPECT_EQ(ListFileText(bytes, utf8First), text) << bytes;
      EXPECT_EQ(ListFileBytes(ListFileText(bytes, utf8First)), bytes) << bytes;
    }
  }
}

TEST(SameFileTest, KnowsAFileUnderEveryName) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::path(testing::TempDir()) / ("hsum-same-" + std::to_string(std::random_device()()));
  fs::create_directories(root / "real");
  std::ofstream(root / "real/file.txt") << "same bytes";
  std::ofstream(root / "real/copy.txt") << "same bytes";
  fs::create_hard_link(root / "real/file.txt", root / "hard.txt");
  fs::create_symlink("real/file.txt", root / "soft.txt");
  fs::create_directory_symlink("real", root / "folder");
  const std::pair<std::string, bool> cases[] = {
      {"real/file.txt", true},     {"hard.txt", true},           {"soft.txt", true},
      {"folder/file.txt", true},   {"folder/../hard.txt", true}, {"real/copy.txt", false},
      {"real/missing.txt", false},
  };
  const std::wstring file = DecodeUtf8Escaped((root / "real/file.txt").string());
  for (const auto& [other, same] : cases) {
    EXPECT_EQ(SameFile(file, DecodeUtf8Escaped((root / other).string())), same) << other;
    EXPECT_EQ(SameFile(DecodeUtf8Escaped((root / other).string()), file), same) << other;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace hsum::platform
