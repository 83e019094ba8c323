// posix_longpath_test.cc - files, folders and lookups under full paths longer
// than PATH_MAX, answered as under short ones.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "text/utf8.h"

namespace hsum::platform {
namespace {

// Builds a chain of folders whose full path is far longer than PATH_MAX, then uses the platform
// calls at its deepest end. The tree is made through descriptors while the tests reach it by full
// path, so a call that handed the whole path to the system would get ENAMETOOLONG. Top is the
// short temporary folder; Deep is the text of the path to the last level, extended in step with
// the folders.
class PosixLongPathTest : public testing::Test {
 protected:
  // Enough levels that a path to the deepest one needs three steps.
  static constexpr int Levels = 40;
  // 250 bytes fit the usual 255-byte limit of one name. With its "/" a level adds 251 bytes, so 40
  // levels add 10040 to Top, past 2 * 4096 = 8192.
  const std::string Step = std::string(250, 'p');

  void SetUp() override {
    std::string templ = testing::TempDir() + "hsum_longpath_XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    Top = templ;
    // Each level is made from a descriptor of the one above: no path to it
    // fits one call.
    int folder = ::open(Top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    Deep = Top;
    for (int level = 0; level < Levels; ++level) {
      ASSERT_EQ(::mkdirat(folder, Step.c_str(), 0755), 0);
      // Opened before the folder above is closed, because the name is looked up relative to that
      // descriptor.
      const int next = ::openat(folder, Step.c_str(), O_RDONLY | O_DIRECTORY);
      ::close(folder);
      ASSERT_GE(next, 0);
      folder = next;
      Deep += "/" + Step;
    }
    const int file = ::openat(folder, "f.txt", O_WRONLY | O_CREAT, 0644);
    ::close(folder);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "deep", 4), 4);
    ::close(file);
    ASSERT_GT(Deep.size(), std::size_t{2 * PATH_MAX});
  }

  void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + Top + "'").c_str()), 0); }

  // rest is appended as it stands, so it brings its own "/"; an empty rest names the deepest
  // folder itself.
  std::wstring Below(const std::string& rest) const { return DecodeUtf8Escaped(Deep + rest); }

  std::string Top;
  std::string Deep;
};

TEST_F(PosixLongPathTest, LookupsGiveTheAnswersOfShortPaths) {
  struct TCase {
    std::string Rest;
    std::uint32_t Result;
    std::uint32_t Attributes;
  };
  // "/missing.txt" and "/missing/f.txt" both fail with ENOENT; a second lookup, of the containing
  // folder, tells them apart. "/f.txt/f.txt" fails with ENOTDIR instead.
  const TCase cases[] = {
      {"", eSuccess, aDirectory},
      {"/", eSuccess, aDirectory},
      {"/f.txt", eSuccess, 0},
      {"/missing.txt", eFileNotFound, 0},
      {"/missing/f.txt", ePathNotFound, 0},
      {"/f.txt/f.txt", ePathNotFound, 0},
  };
  for (const TCase& test : cases) {
    std::uint32_t attributes = 0;
    EXPECT_EQ(GetPathAttributes(Below(test.Rest), attributes), test.Result) << test.Rest;
    EXPECT_EQ(attributes, test.Attributes) << test.Rest;
  }
  // A missing folder on the way fails as it does in a short path.
  std::uint32_t attributes = 0;
  // The gap comes after the first level, with the text of all 40 levels behind it, so the lookup
  // fails early in a path that is still too long.
  const std::string missingStep = Top + "/" + Step + "/none" + Deep.substr(Top.size());
  EXPECT_EQ(GetPathAttributes(DecodeUtf8Escaped(missingStep), attributes), ePathNotFound);
}

TEST_F(PosixLongPathTest, FilesOpenAndFoldersList) {
  TFilePtr file = OpenSharedReadFile(Below("/f.txt"));
  ASSERT_NE(file, nullptr);
  char bytes[8] = {};
  EXPECT_EQ(FileReadAt(*file, 0, bytes, sizeof bytes), 4);
  EXPECT_EQ(std::string(bytes, 4), "deep");

  std::uint32_t error = 0;
  EXPECT_EQ(OpenSharedReadFile(Below("/missing.txt"), &error), nullptr);
  EXPECT_EQ(error, static_cast<std::uint32_t>(ENOENT));
  EXPECT_EQ(OpenSharedReadFile(Below(""), &error), nullptr);
  EXPECT_EQ(error, static_cast<std::uint32_t>(EISDIR));

  TFilePtr list;
  // Adds the second name that the listing below must deliver.
  ASSERT_EQ(CreateListFile(Below("/list.txt"), "line\r\n", list, error), srOk);
  ASSERT_TRUE(CloseListFile(std::move(list)));

  std::set<std::wstring> names;
  TSearchHandle handle = nullptr;
  TFindData data;
  ASSERT_EQ(FindFirst(Below("/*"), handle, data), eSuccess);
  do {
    names.insert(data.Name);
  } while (FindNext(handle, data) == eSuccess);
  FindClose(handle);
  EXPECT_EQ(names, (std::set<std::wstring>{L"f.txt", L"list.txt"}));
  EXPECT_EQ(FindFirst(Below("/missing/*"), handle, data), ePathNotFound);
}

}  // namespace
}  // namespace hsum::platform
