// posix_files_test.cc - tests of the list file's encoding, of the codes of a
// failed open, of file identity and of the stop of a pipe's waits on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "platform/platform.h"
#include "tests/test_files.h"
#include "tests/watchdog.h"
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
  const fs::path root = testing_support::OwnTempFolder("hsum_not_found");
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

TEST(IsDescriptorPathTest, KnowsTheNamesOfTheProcesssDescriptors) {
  for (const wchar_t* path : {L"/dev/stdin", L"/dev/stdout", L"/dev/stderr", L"/dev/fd/0",
                              L"/dev/fd/63", L"/proc/self/fd/0", L"/proc/self/fd/12"}) {
    EXPECT_TRUE(IsDescriptorPath(path)) << EncodeUtf8Escaped(path);
  }
  for (const wchar_t* path : {L"/dev/null", L"/dev/fd/", L"/dev/fd/x", L"/dev/fd/1/a",
                              L"/proc/self/fd", L"/proc/1/fd/0", L"/tmp/dev/stdin", L"stdin"}) {
    EXPECT_FALSE(IsDescriptorPath(path)) << EncodeUtf8Escaped(path);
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

// A wait for a FIFO that keeps silent ends as a failure with ECANCELED once
// its stop is set, whether the stop comes during the wait or before it: the
// open while no writer has come or one keeps silent, and a read after the
// writer's one byte, of the FIFO opened as a pipe and as the standard input,
// which blocks and so must not be read before poll has found data.
TEST(PipeStopTest, AWaitForASilentFifoEndsWhenItsStopIsSet) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::path(testing::TempDir()) / ("hsum-stop-" + std::to_string(std::random_device()()));
  fs::create_directories(root);
  const fs::path fifo = root / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::wstring path = DecodeUtf8Escaped(fifo.string());
  char buffer[100];
  using TWait = std::function<std::int32_t(const std::atomic<bool>&, std::uint32_t&)>;
  const TWait open = [&](const std::atomic<bool>& stop, std::uint32_t& errorCode) {
    return OpenPipeFile(path, &errorCode, &stop) ? 0 : -1;
  };
  const TWait readPipe = [&](const std::atomic<bool>& stop, std::uint32_t& errorCode) {
    // The byte is there: the open does not wait.
    const TFilePtr file = OpenPipeFile(path, &errorCode);
    return file ? ReadPipe(*file, buffer, sizeof buffer, &errorCode, &stop) : -2;
  };
  const TWait readStdin = [&](const std::atomic<bool>& stop, std::uint32_t& errorCode) {
    const int saved = ::dup(STDIN_FILENO);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    ::dup2(reader, STDIN_FILENO);
    ::close(reader);
    const std::int32_t result = ReadStdin(buffer, sizeof buffer, &errorCode, &stop);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    return result;
  };
  const struct {
    const char* What;
    // The bytes the writer writes; -1: no writer.
    int Written;
    const TWait& Wait;
  } cases[] = {
      {"open, no writer", -1, open},
      {"open, a writer that never writes", 0, open},
      {"read after a byte", 1, readPipe},
      {"standard input after a byte", 1, readStdin},
  };
  for (const auto& c : cases) {
    for (const bool stopFirst : {false, true}) {
      SCOPED_TRACE(std::string(c.What) + (stopFirst ? ", stopped before" : ", stopped during"));
      // Read and write, so that this open waits for no reader.
      const int writer = c.Written < 0 ? -1 : ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
      if (c.Written > 0) {
        ASSERT_EQ(::write(writer, "x", 1), 1);
      }
      std::atomic<bool> stop{stopFirst};
      const testing_support::TWatchdog watchdog(c.What);
      std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.store(true);
      });
      std::uint32_t errorCode = 0;
      EXPECT_EQ(c.Wait(stop, errorCode), -1);
      EXPECT_EQ(errorCode, static_cast<std::uint32_t>(ECANCELED));
      stopper.join();
      if (writer >= 0) ::close(writer);
    }
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace hsum::platform
