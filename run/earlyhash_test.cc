// earlyhash_test.cc - the workers that hash a search's files while it goes
// on: each file's outcome under its key, against md5sum, and the bounds on
// what they hold. Every run is watched: workers that wait forever end the
// process within seconds.
#include "run/earlyhash.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "digest/idhash.h"
#include "platform/platform.h"
#include "run/filestream.h"
#include "run/simdlevel.h"
#include "tests/failing_stream.h"
#include "tests/hsum_run.h"
#include "tests/watchdog.h"

namespace hsum {
namespace {

namespace fs = std::filesystem;
using testing_support::HsumRun;
using testing_support::RandomBytes;
using testing_support::TFailingStream;
using testing_support::TWatchdog;
using testing_support::WriteFile;

class EarlyHashTest : public HsumRun {
 protected:
  std::string Hex(const TEarlyResult& result) {
    const std::wstring hex = LowerHex(TDigest(result.Digest.begin(), result.Digest.end()));
    return std::string(hex.begin(), hex.end());
  }
};

// Reads fail 1000 bytes into files whose names hold this; opens of files
// whose names hold the other find no descriptor free.
constexpr wchar_t BadSector[] = L"bad-sector";
constexpr wchar_t NoDescriptor[] = L"no-descriptor";

std::unique_ptr<TStream> OpenWithFaults(const TInputName& input, std::uint32_t* errorCode) {
  if (input.Path.find(BadSector) != std::wstring::npos) {
    return std::make_unique<TFailingStream>(RandomBytes(5000, 3), 1000);
  }
  if (input.Path.find(NoDescriptor) != std::wstring::npos) {
    *errorCode = EMFILE;
    return nullptr;
  }
  return OpenInput(input, errorCode);
}

// Opens files through open, noting each one, so that a test knows what the
// workers have taken before it stops them: a file that waits in the queue
// when they stop is left for the run. With Gated, the first open waits until
// it is let go.
class TNotingOpener {
 public:
  explicit TNotingOpener(TInputOpener open, bool gated = false)
      : Inner(std::move(open)), Released(!gated) {}

  TInputOpener Opener() {
    return [this](const TInputName& input, std::uint32_t* errorCode) {
      return Open(input, errorCode);
    };
  }
  void WaitUntilOpened(std::size_t count) {
    std::unique_lock<std::mutex> guard(Lock);
    Changed.wait(guard, [this, count] { return Opened.size() >= count; });
  }
  void Release() {
    const std::lock_guard<std::mutex> guard(Lock);
    Released = true;
    Changed.notify_all();
  }

 private:
  std::unique_ptr<TStream> Open(const TInputName& input, std::uint32_t* errorCode) {
    std::unique_lock<std::mutex> guard(Lock);
    Opened.insert(input.Path);
    Changed.notify_all();
    if (Opened.size() == 1) Changed.wait(guard, [this] { return Released; });
    guard.unlock();
    return Inner(input, errorCode);
  }

  const TInputOpener Inner;
  std::mutex Lock;
  std::condition_variable Changed;
  std::set<std::wstring> Opened;
  bool Released;
};

// Every SIMD level there is, whose workers take files into lanes (one file at
// a time at slScalar), with one worker and with several.
std::vector<std::pair<TSimdLevel, int>> Runs() {
  std::vector<std::pair<TSimdLevel, int>> runs;
  for (const TSimdLevel level : AvailableSimdLevels()) {
    for (const int workers : {1, 3}) runs.emplace_back(level, workers);
  }
  return runs;
}

TEST_F(EarlyHashTest, KeepsEachFilesOutcomeUnderItsKey) {
  // Sizes where the padding changes shape, and a file of several read-ahead
  // windows.
  const std::vector<std::size_t> sizes = {0, 1, 55, 56, 64, 4096, 131073, 400000};
  std::vector<std::wstring> paths;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const fs::path file = Root / ("f" + std::to_string(i));
    WriteFile(file, RandomBytes(sizes[i], static_cast<unsigned>(i)));
    paths.push_back(file.wstring());
  }
  const std::size_t hashed = paths.size();
  paths.push_back((Root / "not-there").wstring());
  ASSERT_EQ(std::system(("mkfifo '" + (Root / "fifo").string() + "'").c_str()), 0);
  paths.push_back((Root / "fifo").wstring());
  paths.push_back((Root / "bad-sector").wstring());
  paths.push_back((Root / "no-descriptor").wstring());

  for (const auto& [level, workers] : Runs()) {
    const std::string run =
        std::string(SimdLevelName(level)) + ", " + std::to_string(workers) + " workers";
    const TWatchdog watchdog(run);
    TNotingOpener opener(&OpenWithFaults);
    TEarlyHash early(workers, opener.Opener(), TEarlyHash::DefaultMostKept,
                     TEarlyHash::DefaultMostWaiting, level);
    // Keys with gaps between them, as a path store's are.
    for (std::size_t i = 0; i < paths.size(); ++i) early.Offer(10 * i + 5, paths[i]);
    opener.WaitUntilOpened(paths.size());
    early.Finish();
    for (std::size_t i = 0; i < hashed; ++i) {
      const TEarlyResult* result = early.Find(10 * i + 5);
      ASSERT_NE(result, nullptr) << run << ", file " << i;
      EXPECT_EQ(result->Outcome, eoHashed) << run << ", file " << i;
      EXPECT_EQ(Hex(*result), Md5sum(fs::path(paths[i]))) << run << ", file " << i;
      EXPECT_EQ(result->Size, static_cast<std::int64_t>(sizes[i])) << run << ", file " << i;
    }
    const TEarlyResult* missing = early.Find(10 * hashed + 5);
    ASSERT_NE(missing, nullptr) << run;
    EXPECT_EQ(missing->Outcome, eoOpenFailed) << run;
    EXPECT_TRUE(platform::IsNotFound(missing->ErrorCode)) << run;
    // A pipe in a folder is not a regular file: it does not open, and
    // nothing waits for a writer.
    const TEarlyResult* fifo = early.Find(10 * (hashed + 1) + 5);
    ASSERT_NE(fifo, nullptr) << run;
    EXPECT_EQ(fifo->Outcome, eoOpenFailed) << run;
    EXPECT_EQ(fifo->ErrorCode, 0U) << run;
    const TEarlyResult* bad = early.Find(10 * (hashed + 2) + 5);
    ASSERT_NE(bad, nullptr) << run;
    EXPECT_EQ(bad->Outcome, eoReadFailed) << run;
    EXPECT_EQ(bad->ErrorCode, testing_support::FailingReadCode) << run;
    // Out of descriptors says nothing about the file: the run tries it.
    EXPECT_EQ(early.Find(10 * (hashed + 3) + 5), nullptr) << run;
    // Keys never offered, between and beyond those that were.
    for (const std::uint64_t key : {0ULL, 6ULL, 10ULL * paths.size() + 5}) {
      EXPECT_EQ(early.Find(key), nullptr) << run << ", key " << key;
    }
  }
}

TEST_F(EarlyHashTest, KeepsNoMoreResultsThanItsBound) {
  for (int i = 0; i < 6; ++i) WriteFile(Root / ("f" + std::to_string(i)), std::to_string(i));
  const TWatchdog watchdog("bounded results");
  TNotingOpener opener(&OpenInput);
  TEarlyHash early(2, opener.Opener(), 4);
  for (std::uint64_t i = 0; i < 6; ++i) {
    early.Offer(i + 1, (Root / ("f" + std::to_string(i))).wstring());
  }
  opener.WaitUntilOpened(4);
  early.Finish();
  // Offered after the search: left for the run.
  WriteFile(Root / "late", "late");
  early.Offer(7, (Root / "late").wstring());
  EXPECT_EQ(early.Kept(), 4U);
  for (std::uint64_t key = 1; key <= 7; ++key) {
    EXPECT_EQ(early.Find(key) != nullptr, key <= 4) << "key " << key;
  }
}

TEST_F(EarlyHashTest, AFileOfferedWhileTheQueueIsFullIsLeftForTheRun) {
  for (const char* name : {"a", "b", "c"}) WriteFile(Root / name, name);
  const TWatchdog watchdog("a full queue");
  TNotingOpener opener(&OpenInput, true);
  TEarlyHash early(1, opener.Opener(), TEarlyHash::DefaultMostKept, 1);
  early.Offer(1, (Root / "a").wstring());
  // The worker holds a; b waits, and there is no room for c.
  opener.WaitUntilOpened(1);
  early.Offer(2, (Root / "b").wstring());
  early.Offer(3, (Root / "c").wstring());
  opener.Release();
  opener.WaitUntilOpened(2);
  early.Finish();
  ASSERT_NE(early.Find(1), nullptr);
  ASSERT_NE(early.Find(2), nullptr);
  EXPECT_EQ(Hex(*early.Find(2)), Md5sum(Root / "b"));
  EXPECT_EQ(early.Find(3), nullptr);
}

}  // namespace
}  // namespace hsum
