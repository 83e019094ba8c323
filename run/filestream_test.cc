// filestream_test.cc - what the shared-read file stream delivers from a real file.
#include "run/filestream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_files.h"

namespace hsum {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t FileSize = 300000;
constexpr std::int32_t Window = 0x20000;

class FileStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    Folder =
        fs::path(testing::TempDir()) / ("hsum-stream-" + std::to_string(std::random_device()()));
    // Not periodic, so bytes from a wrong position show.
    std::mt19937 random(99);
    Bytes.resize(FileSize);
    for (char& byte : Bytes) byte = static_cast<char>(random());
    testing_support::WriteFile(Folder / "data.bin", Bytes);
  }
  void TearDown() override { fs::remove_all(Folder); }

  std::unique_ptr<TFileStream> Open(const std::string& name) const {
    auto stream = OpenSharedRead((Folder / name).wstring());
    EXPECT_NE(stream, nullptr) << name;
    return stream;
  }

  // Appends bytes through a handle of its own, as another program would.
  void Append(const std::string& name, const std::string& bytes) const {
    std::ofstream(Folder / name, std::ios::binary | std::ios::app) << bytes;
  }

  std::string Read(TStream& stream, std::int32_t count) const {
    std::string out(static_cast<std::size_t>(count), '\0');
    out.resize(static_cast<std::size_t>(stream.Read(out.data(), count)));
    return out;
  }

  fs::path Folder;
  std::string Bytes;
};

TEST_F(FileStreamTest, ReadsWindowSizedPiecesUpToTheSize) {
  auto stream = Open("data.bin");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Size(), FileSize);
  // The pieces the read-ahead cache asks for: the last one stops at the size.
  std::string all;
  for (const std::size_t expected : {Window, Window, 37856, 0}) {
    const std::string piece = Read(*stream, Window);
    EXPECT_EQ(piece.size(), expected);
    all += piece;
  }
  EXPECT_EQ(all, Bytes);
  EXPECT_EQ(stream->Position(), FileSize);
}

TEST_F(FileStreamTest, SeeksMoveWhereTheNextReadStarts) {
  struct TCase {
    std::int64_t Offset;
    TSeekOrigin Origin;
    std::int64_t Position;  // -1: refused, the position stays at 1000
    std::int32_t Delivered;
  } cases[] = {
      {0, soBeginning, 0, 100},         {5, soCurrent, 1005, 100},
      {-1000, soCurrent, 0, 100},       {FileSize - 10, soBeginning, FileSize - 10, 10},
      {-10, soEnd, FileSize - 10, 10},  {0, soEnd, FileSize, 0},
      {400000, soBeginning, 400000, 0}, {5'000'000'123, soBeginning, 5'000'000'123, 0},
      {-1, soBeginning, -1, 100},       {-1001, soCurrent, -1, 100},
      {-FileSize - 1, soEnd, -1, 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Offset) + " from " + std::to_string(c.Origin));
    auto stream = Open("data.bin");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->Seek(1000, soBeginning), 1000);
    EXPECT_EQ(stream->Seek(c.Offset, c.Origin), c.Position);
    const std::int64_t from = c.Position < 0 ? 1000 : c.Position;
    EXPECT_EQ(stream->Position(), from);
    const std::string piece = Read(*stream, 100);
    ASSERT_EQ(piece.size(), static_cast<std::size_t>(c.Delivered));
    if (c.Delivered > 0) {
      EXPECT_EQ(piece, Bytes.substr(static_cast<std::size_t>(from), piece.size()));
    }
    EXPECT_EQ(stream->Position(), from + c.Delivered);
  }
}

TEST_F(FileStreamTest, SizeAndDataStopAtTheLengthTheFileHadWhenOpened) {
  auto stream = Open("data.bin");
  ASSERT_NE(stream, nullptr);
  Append("data.bin", "grown after the open");
  EXPECT_EQ(stream->Size(), FileSize);
  stream->Seek(FileSize - 5, soBeginning);
  EXPECT_EQ(Read(*stream, 100), Bytes.substr(FileSize - 5));
}

TEST_F(FileStreamTest, AFileShortenedAfterTheOpenDeliversWhatIsLeft) {
  auto stream = Open("data.bin");
  ASSERT_NE(stream, nullptr);
  fs::resize_file(Folder / "data.bin", 1000);
  EXPECT_EQ(stream->Size(), FileSize);
  stream->Seek(900, soBeginning);
  EXPECT_EQ(Read(*stream, 300), Bytes.substr(900, 100));
  EXPECT_EQ(Read(*stream, 300), "");
}

// A length of 0 at the open may belong to a pseudo-file that has data after all,
// so it is no limit: the size is unknown, reads go as far as the data goes,
// and there is no end to seek from.
TEST_F(FileStreamTest, AFileEmptyWhenOpenedIsDataOfUnknownLength) {
  testing_support::WriteFile(Folder / "empty.bin", "");
  auto stream = Open("empty.bin");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Size(), -1);
  Append("empty.bin", "01234");
  EXPECT_EQ(Read(*stream, 100), "01234");
  EXPECT_EQ(Read(*stream, 100), "");
  Append("empty.bin", "56789");
  EXPECT_EQ(stream->Size(), -1);
  EXPECT_EQ(stream->Seek(-4, soEnd), -1);
  EXPECT_EQ(stream->Position(), 5);
  EXPECT_EQ(Read(*stream, 100), "56789");
}

// A name on the command line is read to its end when it names neither a file
// nor a folder; a FIFO then opens and delivers what its writer wrote. Opened
// as a file, as a FIFO found in a folder is, it fails at once.
TEST_F(FileStreamTest, APipeNamedAsAnInputIsReadToItsEnd) {
  if constexpr (platform::IsWindows) GTEST_SKIP() << "POSIX FIFOs";
  const fs::path fifo = Folder / "fifo";
  ASSERT_EQ(std::system(("mkfifo '" + fifo.string() + "'").c_str()), 0);
  const std::pair<std::wstring, bool> cases[] = {
      {L"-", true},
      {fifo.wstring(), true},
      {L"/dev/null", true},
      {(Folder / "data.bin").wstring(), false},
      {Folder.wstring(), false},
      {(Folder / "missing").wstring(), false},
  };
  for (const auto& [path, toEnd] : cases) {
    const TInputName input = NamedInput(path);
    EXPECT_EQ(input.Path, path);
    EXPECT_EQ(input.ToEnd, toEnd) << fs::path(path);
  }

  std::uint32_t errorCode = 1;
  EXPECT_EQ(OpenInput(TInputName(fifo.wstring(), false), &errorCode), nullptr);
  EXPECT_EQ(errorCode, 0u);

  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << Bytes; });
  std::unique_ptr<TStream> stream = OpenInput(NamedInput(fifo.wstring()));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Size(), -1);
  std::string read;
  for (std::string piece; !(piece = Read(*stream, 7000)).empty();) read += piece;
  writer.join();
  EXPECT_EQ(read, Bytes);
  EXPECT_EQ(stream->Seek(0, soCurrent), FileSize);
  EXPECT_EQ(stream->Seek(0, soBeginning), -1);
}

TEST_F(FileStreamTest, WriteStoresNothing) {
  auto stream = Open("data.bin");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Write("xyz", 3), 0);
  EXPECT_EQ(stream->Position(), 0);
  EXPECT_EQ(testing_support::ReadFile(Folder / "data.bin"), Bytes);
}

}  // namespace
}  // namespace hsum
