// posix_files_test.cc - tests of the list file's encoding, of the codes of a
// failed open and of file identity on POSIX.
#include <gtest/gtest.h>

#include <cstdlib>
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

// Only a name that leads to nothing is not found: a name below a file, a
// folder and a FIFO are there, and fail for their own reasons.
TEST(IsNotFoundTest, TellsNothingThereFromOtherFailures) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(testing::TempDir()) / "hsum_not_found";
  fs::remove_all(root);
  fs::create_directories(root / "folder");
  std::ofstream(root / "file") << "x";
  fs::create_symlink(root / "gone", root / "dangling");
  const bool fifo = std::system(("mkfifo '" + (root / "fifo").string() + "'").c_str()) == 0;
  const struct {
    const char* Name;
    bool NotFound;
  } cases[] = {
      {"nothing", true},     {"no/such/folder", true}, {"dangling", true},
      {"file/below", false}, {"folder", false},        {"fifo", false},
  };
  for (const auto& c : cases) {
    if (std::string(c.Name) == "fifo" && !fifo) continue;
    const std::wstring path = DecodeUtf8Escaped((root / c.Name).string());
    std::uint32_t errorCode = 0xDEAD;
    EXPECT_EQ(OpenSharedReadFile(path, &errorCode), nullptr) << c.Name;
    EXPECT_EQ(IsNotFound(errorCode), c.NotFound) << c.Name << " " << errorCode;
  }
  fs::remove_all(root);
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
