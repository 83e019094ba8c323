// posix_wholefile_test.cc - tests of the reader that reads small files whole,
// a batch at a time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/watchdog.h"

namespace hsum::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t Room = 8192;

std::string Bytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

class WholeFileReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    Reader = OpenWholeFileReader(16);
    if (!Reader) GTEST_SKIP() << "this system refuses io_uring";
    Root =
        fs::path(testing::TempDir()) / ("hsum_wholefile_" + std::to_string(std::random_device()()));
    fs::create_directories(Root);
  }
  void TearDown() override { fs::remove_all(Root); }

  std::unique_ptr<TWholeFileReader> Reader;
  fs::path Root;
};

// Files of 1 to Room bytes come whole; every other kind is left for the
// plain reads, and a batch is read again and again with new files.
TEST_F(WholeFileReaderTest, ReadsSmallFilesWholeAndLeavesTheRest) {
  const testing_support::TWatchdog watchdog("a batch of whole files");
  fs::create_directories(Root / "folder");
  ASSERT_EQ(::mkfifo((Root / "fifo").c_str(), 0600), 0);
  const struct {
    std::string Name;
    // Bytes to write, -1 for an entry that is made otherwise or not at all.
    long long Size;
    bool Whole;
  } cases[] = {
      {"one", 1, true},       {"page", 4096, true},        {"almost", Room - 1, true},
      {"full", Room, true},   {"beyond", Room + 1, false}, {"empty", 0, false},
      {"missing", -1, false}, {"folder", -1, false},       {"fifo", -1, false},
  };
  for (int round = 0; round < 3; ++round) {
    std::vector<std::wstring> paths;
    std::vector<std::string> contents;
    for (const auto& entry : cases) {
      const fs::path path = Root / (entry.Name + std::to_string(round));
      std::string content;
      if (entry.Size >= 0) {
        content = Bytes(static_cast<std::size_t>(entry.Size),
                        static_cast<unsigned>(round * 31 + entry.Size));
        std::ofstream(path, std::ios::binary) << content;
      }
      paths.push_back(entry.Size >= 0 ? path.wstring() : (Root / entry.Name).wstring());
      contents.push_back(content);
    }
    std::vector<std::vector<std::uint8_t>> buffers(paths.size(), std::vector<std::uint8_t>(Room));
    std::vector<TWholeFile> files;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      files.push_back(TWholeFile{&paths[i], buffers[i].data(), Room});
    }
    Reader->ReadWhole(files);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].Name + " in round " + std::to_string(round));
      if (!cases[i].Whole) {
        EXPECT_EQ(files[i].Length, -1);
        continue;
      }
      ASSERT_EQ(files[i].Length, static_cast<std::int64_t>(contents[i].size()));
      EXPECT_EQ(std::string(buffers[i].begin(), buffers[i].begin() + files[i].Length), contents[i]);
    }
  }
}

// A length that the caller found saves the look at the status, and is taken
// only where the file still has exactly that many bytes; the last byte of
// the room is left for the end to be found in.
TEST_F(WholeFileReaderTest, TakesALengthFoundOnlyWhereTheFileStillEndsThere) {
  const testing_support::TWatchdog watchdog("a batch of whole files with lengths found");
  const std::wstring path = (Root / "file").wstring();
  const std::string content = Bytes(5000, 7);
  std::ofstream(Root / "file", std::ios::binary) << content;
  const fs::path full = Root / "full";
  std::ofstream(full, std::ios::binary) << Bytes(Room, 8);
  const std::wstring fullPath = full.wstring();
  const struct {
    const std::wstring* Path;
    std::int64_t Found;
    bool Whole;
  } cases[] = {{&path, 5000, true}, {&path, 4999, false},     {&path, 5001, false},
               {&path, 0, false},   {&fullPath, Room, false}, {&path, -1, true}};
  for (const auto& entry : cases) {
    SCOPED_TRACE(std::to_string(entry.Found));
    std::vector<std::uint8_t> buffer(Room);
    TWholeFile file{entry.Path, buffer.data(), Room, entry.Found};
    Reader->ReadWhole(std::span(&file, 1));
    if (!entry.Whole) {
      EXPECT_EQ(file.Length, -1);
      continue;
    }
    ASSERT_EQ(file.Length, 5000);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 5000), content);
  }
}

}  // namespace
}  // namespace hsum::platform
