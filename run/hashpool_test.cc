// hashpool_test.cc - the worker pool against the sequential digest, with a
// reporter that takes its time, files that do not open, and more files than
// may be in flight at once. Every run of a pool is watched: one whose workers
// and reporter wait for each other forever ends the process within seconds.
#include "run/hashpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/platform.h"
#include "run/filestream.h"
#include "run/simdlevel.h"
#include "streams/memstream.h"
#include "streams/strmcache.h"
#include "tests/hsum_run.h"
#include "tests/watchdog.h"

namespace hsum {
namespace {

namespace fs = std::filesystem;
using testing_support::RandomBytes;
using testing_support::TWatchdog;
using testing_support::WriteFile;

// The slots the tables run with: the default, where slots are rarely reused,
// and the fewest there can be, where every file reuses the slot of the file
// two before it and the workers wait for room all the time.
constexpr std::size_t FewestSlots = 2;

// A run of a pool as the failure messages name it.
std::string RunName(TSimdLevel level, int workers, std::size_t slots) {
  return std::string(SimdLevelName(level)) + ", " + std::to_string(workers) + " workers, " +
         std::to_string(slots) + " slots";
}

std::string ReadsName(TFileReads reads) {
  return reads == frBatched ? ", small files in batches" : ", files one by one";
}

int Done(const TFileSlot& slot) { return slot.State.load(std::memory_order_acquire); }

const TFileSlot& WaitUntilDone(THashPool& pool, std::size_t index) {
  const TFileSlot* slot = &pool.Wait(index, true, 10);
  while (!IsFinished(Done(*slot))) slot = &pool.Wait(index, true, 10);
  return *slot;
}

// What the sequential run makes of a file: its final state, and the digest
// once hashed.
struct TOutcome {
  int State;
  std::wstring DigestHex;
};

TOutcome SequentialOutcome(const fs::path& file) {
  std::unique_ptr<TFileStream> opened = OpenSharedRead(file.wstring());
  if (!opened) return {fsOpenFailed, L""};
  TReadCacheStream stream(opened.release(), true);
  TIdHashMessageDigest5 md5;
  const std::optional<std::wstring> digest = DigestFileHex(md5, stream, stream.Size());
  return digest ? TOutcome{fsHashed, *digest} : TOutcome{fsReadFailed, L""};
}

// Every size where the padding changes shape (around 55, 56 and 64 bytes,
// one and two blocks), a piece and a window boundary, and files of many
// windows; many at once, in an order where lanes empty and refill at
// different blocks, with files that fail to open or to read among them.
TEST(HashPoolTest, LanesGiveTheSequentialDigestForEverySizeOfFile) {
  const fs::path folder = testing_support::OwnTempFolder("hsum_hashpool_sizes");
  fs::create_directories(folder);
  const std::size_t sizes[] = {0,   1,   55,  56,  63,   64,     65,         119,
                               120, 127, 128, 129, 4097, 300000, 3145728 + 7};
  std::vector<std::wstring> paths;
  std::vector<TOutcome> expected;
  for (unsigned round = 0; round < 4; ++round) {
    for (std::size_t k = 0; k < std::size(sizes); ++k) {
      // Rounds take the sizes in turning orders, so that the large files
      // share their lanes with different neighbours.
      const std::size_t size = sizes[(k * (round + 1) + round) % std::size(sizes)];
      const fs::path file = folder / ("s" + std::to_string(paths.size()));
      if (size != 3145728 + 7 || round < 2) {
        WriteFile(file, RandomBytes(size, static_cast<unsigned>(paths.size())));
      }
      paths.push_back(file.wstring());
      expected.push_back(SequentialOutcome(file));
    }
  }
  // A file that delivers fewer bytes than its size: sysfs reports a page
  // for a few bytes.
  const fs::path shrinking = "/sys/devices/system/cpu/online";
  if (fs::exists(shrinking)) {
    paths.insert(paths.begin() + 7, shrinking.wstring());
    expected.insert(expected.begin() + 7, SequentialOutcome(shrinking));
  }

  for (const TSimdLevel level : AvailableSimdLevels()) {
    for (const int workers : {2, 3}) {
      for (const std::size_t slots : {THashPool::DefaultMaxInFlight, FewestSlots}) {
        for (const TFileReads reads : {frOneByOne, frBatched}) {
          const std::string run = RunName(level, workers, slots) + ReadsName(reads);
          const TWatchdog watchdog(run);
          THashPool pool([&](std::size_t i) { return paths[i]; }, paths.size(), workers, nullptr,
                         level, slots, nullptr, nullptr, {}, reads);
          for (std::size_t i = 0; i < paths.size(); ++i) {
            const TFileSlot& slot = WaitUntilDone(pool, i);
            const std::string where = run + ", file " + std::to_string(i);
            ASSERT_EQ(Done(slot), expected[i].State) << where;
            if (expected[i].State != fsHashed) continue;
            EXPECT_EQ(slot.DigestHex, expected[i].DigestHex) << where;
            // An empty file reported no length (-1) and read nothing.
            EXPECT_EQ(slot.Position.load(), std::max<std::int64_t>(slot.Size, 0)) << where;
          }
        }
      }
    }
  }
  fs::remove_all(folder);
}

// A table of descriptors with room for Room files, shared by the workers: an
// open beyond it fails as the system's does when the process has too many
// files open, and a file's place is free again once its stream is destroyed.
class TDescriptorTable {
 public:
  // With holdForRefusal, the open that fills the table first holds its
  // descriptor until another open has been refused (at most a few seconds),
  // so that a busy machine, where one worker may open every file before the
  // next one runs, still meets a full table.
  explicit TDescriptorTable(int room, bool holdForRefusal = false)
      : Room(room), HoldForRefusal(holdForRefusal) {}

  std::unique_ptr<TStream> Open(const TInputName& input, std::uint32_t* errorCode,
                                const std::atomic<bool>* stop) {
    {
      std::unique_lock<std::mutex> guard(Lock);
      if (InUse == Room) {
        // EMFILE; ERROR_TOO_MANY_OPEN_FILES on Windows.
        *errorCode = platform::IsWindows ? 4 : EMFILE;
        ++Refused;
        RefusedOne.notify_all();
        return nullptr;
      }
      Most = std::max(Most, ++InUse);
      if (HoldForRefusal && InUse == Room && !Held) {
        Held = true;
        RefusedOne.wait_for(guard, std::chrono::seconds(5), [this] { return Refused > 0; });
      }
    }
    std::unique_ptr<TStream> file = OpenInput(input, errorCode, stop);
    if (!file) {
      std::lock_guard<std::mutex> guard(Lock);
      --InUse;
      return nullptr;
    }
    return std::make_unique<THeldFile>(std::move(file), *this);
  }

  const int Room;
  const bool HoldForRefusal;
  bool Held = false;
  std::mutex Lock;
  std::condition_variable RefusedOne;
  int InUse = 0;
  // The most files open at once, and the opens refused.
  int Most = 0;
  int Refused = 0;

 private:
  class THeldFile : public TStream {
   public:
    THeldFile(std::unique_ptr<TStream> file, TDescriptorTable& table)
        : File(std::move(file)), Table(table) {}
    ~THeldFile() override {
      std::lock_guard<std::mutex> guard(Table.Lock);
      --Table.InUse;
    }
    std::int64_t Size() override { return File->Size(); }
    std::int32_t Read(void* buffer, std::int32_t count) override {
      return File->Read(buffer, count);
    }
    std::int32_t Write(const void* buffer, std::int32_t count) override {
      return File->Write(buffer, count);
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
      return File->Seek(offset, origin);
    }

   private:
    std::unique_ptr<TStream> File;
    TDescriptorTable& Table;
  };
};

// With fewer descriptors than the workers' lanes would hold, every file is
// still hashed: a file that finds none waits for one of the pool's own to
// close. With none at all, each file fails, as nothing of the pool's could
// free one.
TEST(HashPoolTest, FilesWaitForDescriptorsThePoolItselfHolds) {
  const fs::path folder = testing_support::OwnTempFolder("hsum_hashpool_descriptors");
  fs::create_directories(folder);
  std::vector<std::wstring> paths;
  std::vector<TOutcome> expected;
  for (std::size_t i = 0; i < 150; ++i) {
    const fs::path file = folder / ("f" + std::to_string(i));
    // Now and then a large file that holds its descriptor for long, and a
    // file that is not there.
    if (i % 23 != 7) {
      WriteFile(file, RandomBytes(i % 17 == 0 ? 1500000 : i * 97, static_cast<unsigned>(i)));
    }
    paths.push_back(file.wstring());
    expected.push_back(SequentialOutcome(file));
  }
  for (const TSimdLevel level : AvailableSimdLevels()) {
    for (const auto& [workers, room] : {std::pair{2, 1}, {3, 2}, {5, 7}, {3, 0}}) {
      for (const std::size_t slots : {THashPool::DefaultMaxInFlight, FewestSlots}) {
        const std::string run = RunName(level, workers, slots) + ", room " + std::to_string(room);
        // The table is short: the workers would hold more at once, as many
        // as they are, though never more than the files in flight.
        const bool shortTable =
            room > 0 && static_cast<std::size_t>(room) < std::min<std::size_t>(workers, slots);
        TDescriptorTable table(room, shortTable);
        {
          const TWatchdog watchdog(run);
          THashPool pool([&](std::size_t i) { return paths[i]; }, paths.size(), workers, nullptr,
                         level, slots,
                         [&table](const TInputName& input, std::uint32_t* errorCode,
                                  const std::atomic<bool>* stop) {
                           return table.Open(input, errorCode, stop);
                         });
          for (std::size_t i = 0; i < paths.size(); ++i) {
            const TFileSlot& slot = WaitUntilDone(pool, i);
            const std::string where = run + ", file " + std::to_string(i);
            if (room == 0 && expected[i].State == fsHashed) {
              EXPECT_EQ(Done(slot), fsOpenFailed) << where;
              EXPECT_TRUE(platform::IsTooManyOpenFiles(slot.ErrorCode)) << where;
              continue;
            }
            ASSERT_EQ(Done(slot), expected[i].State) << where;
            EXPECT_EQ(slot.DigestHex, expected[i].DigestHex) << where;
          }
        }
        EXPECT_EQ(table.InUse, 0) << run;
        EXPECT_LE(table.Most, room) << run;
        if (shortTable) {
          EXPECT_GT(table.Refused, 0) << run;
        }
      }
    }
  }
  fs::remove_all(folder);
}

TEST(HashPoolTest, EveryFileComesOutInOrderAsTheSequentialDigestHasIt) {
  const fs::path folder = testing_support::OwnTempFolder("hsum_hashpool");
  fs::create_directories(folder);
  std::vector<std::wstring> paths;
  std::vector<std::optional<std::wstring>> expected;
  std::int64_t totalBytes = 0;
  // Few slots, so that the workers often wait for room.
  constexpr std::size_t inFlight = 64;
  const std::size_t count = 3 * inFlight + 5;
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path file = folder / ("f" + std::to_string(i));
    paths.push_back(file.wstring());
    if (i % 9 == 4) {
      expected.push_back(std::nullopt);  // never made: it does not open
      continue;
    }
    const std::size_t size = i % 5 == 0 ? 300000 : i * 13;
    WriteFile(file, RandomBytes(size, static_cast<unsigned>(i)));
    totalBytes += static_cast<std::int64_t>(size);
    TReadCacheStream stream(OpenSharedRead(file.wstring()).release(), true);
    TIdHashMessageDigest5 md5;
    expected.push_back(DigestFileHex(md5, stream, stream.Size()));
  }

  // Files to hash first lie beyond the ring of slots, among them the last
  // and one that does not open; they have slots of their own.
  const std::vector<std::vector<std::size_t>> firsts = {{}, {count - 1, 2 * inFlight + 3, 13, 0}};
  for (const TSimdLevel level : AvailableSimdLevels()) {
    for (const int workers : {1, 2, 5}) {
      for (const std::size_t slots : {inFlight, FewestSlots}) {
        for (const std::vector<std::size_t>& first : firsts) {
          for (const TFileReads reads : {frOneByOne, frBatched}) {
            const std::string run = RunName(level, workers, slots) + ", " +
                                    std::to_string(first.size()) + " files first" +
                                    ReadsName(reads);
            const TWatchdog watchdog(run);
            THashPool pool([&](std::size_t i) { return paths[i]; }, paths.size(), workers, nullptr,
                           level, slots, nullptr, nullptr, first, reads);
            for (std::size_t i = 0; i < count; ++i) {
              const TFileSlot& slot = WaitUntilDone(pool, i);
              const std::string where = run + ", file " + std::to_string(i);
              if (expected[i]) {
                EXPECT_EQ(Done(slot), fsHashed) << where;
                EXPECT_EQ(slot.DigestHex, *expected[i]) << where;
                EXPECT_EQ(slot.Position.load(), std::max<std::int64_t>(slot.Size, 0)) << where;
              } else {
                EXPECT_EQ(Done(slot), fsOpenFailed) << where;
              }
              // This file and every one before it are finished, and counted.
              EXPECT_GE(pool.FilesFinished(), i + 1) << where;
              // A slow reporter now and then: the workers must wait, not overrun.
              if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(pool.FilesFinished(), count) << run;
            EXPECT_EQ(pool.BytesFinished(), totalBytes) << run;
          }
        }
      }
    }
  }
  fs::remove_all(folder);
}

// Read in batches, the small files never reach the pool's opener: only those
// that the batch leaves (empty, longer than a window, missing) do, and every
// file has the sequential digest all the same.
TEST(HashPoolTest, BatchesLeaveTheOpenerOnlyWhatTheyCannotReadWhole) {
  if (!platform::OpenWholeFileReader(1)) GTEST_SKIP() << "this system reads files one by one";
  const fs::path folder = testing_support::OwnTempFolder("hsum_hashpool_batches");
  fs::create_directories(folder);
  const long long window = TCachedStream::DefaultCacheSize;
  const struct {
    long long Size;
    bool Opened;
  } files[] = {{1, false},         {0, true},  {5000, false}, {window, false},
               {window + 1, true}, {-1, true}, {64, false}};
  std::vector<std::wstring> paths;
  std::vector<TOutcome> expected;
  for (const auto& file : files) {
    const fs::path path = folder / ("b" + std::to_string(paths.size()));
    if (file.Size >= 0) {
      WriteFile(path,
                RandomBytes(static_cast<std::size_t>(file.Size), static_cast<unsigned>(file.Size)));
    }
    paths.push_back(path.wstring());
    expected.push_back(SequentialOutcome(path));
  }
  std::mutex lock;
  std::vector<std::wstring> opened;
  const TInputOpener open = [&](const TInputName& input, std::uint32_t* errorCode,
                                const std::atomic<bool>* stop) {
    {
      std::lock_guard<std::mutex> guard(lock);
      opened.push_back(input.Path);
    }
    return OpenInput(input, errorCode, stop);
  };
  for (const TSimdLevel level : AvailableSimdLevels()) {
    const std::string run = RunName(level, 2, THashPool::DefaultMaxInFlight);
    const TWatchdog watchdog(run);
    opened.clear();
    {
      THashPool pool([&](std::size_t i) { return paths[i]; }, paths.size(), 2, nullptr, level,
                     THashPool::DefaultMaxInFlight, open, nullptr, {}, frBatched);
      for (std::size_t i = 0; i < paths.size(); ++i) {
        const TFileSlot& slot = WaitUntilDone(pool, i);
        ASSERT_EQ(Done(slot), expected[i].State) << run << ", file " << i;
        EXPECT_EQ(slot.DigestHex, expected[i].DigestHex) << run << ", file " << i;
      }
    }
    std::vector<std::wstring> wanted;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (files[i].Opened) wanted.push_back(paths[i]);
    }
    std::sort(opened.begin(), opened.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(opened, wanted) << run;
  }
  fs::remove_all(folder);
}

// The files to hash first are opened before all others, in the order given,
// and the rest in the list's order after them.
TEST(HashPoolTest, FilesToHashFirstAreOpenedFirst) {
  const std::vector<std::size_t> first = {9, 3, 7};
  for (const TSimdLevel level : AvailableSimdLevels()) {
    const TWatchdog watchdog(RunName(level, 1, FewestSlots) + ", files first");
    std::mutex lock;
    std::vector<std::size_t> opened;
    const TInputOpener open = [&](const TInputName& input, std::uint32_t* errorCode,
                                  const std::atomic<bool>*) {
      {
        const std::lock_guard guard(lock);
        opened.push_back(std::stoul(input.Path));
      }
      *errorCode = 0;
      return std::unique_ptr<TStream>(
          std::make_unique<TMemoryStream>(std::vector<std::uint8_t>(100, 'x')));
    };
    THashPool pool([](std::size_t i) { return std::to_wstring(i); }, 10, 1, nullptr, level,
                   FewestSlots, open, nullptr, first);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(Done(WaitUntilDone(pool, i)), fsHashed);
    EXPECT_EQ(opened, (std::vector<std::size_t>{9, 3, 7, 0, 1, 2, 4, 5, 6, 8}));
  }
}

// A reporter that sleeps until its file is there is woken when it is, however
// the files around it finish: here the later files are the smaller ones, so
// in lanes they finish first. Each wait may last an hour, so a wake-up that
// never comes is a hang, which the watchdog ends. With few slots the workers
// soon wait for room, and waking the reporter is then up to them.
TEST(HashPoolTest, ASleepingReporterIsWokenWhenItsFileIsDone) {
  const fs::path folder = testing_support::OwnTempFolder("hsum_hashpool_wake");
  fs::create_directories(folder);
  constexpr std::size_t count = 40;
  std::vector<std::wstring> paths;
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path file = folder / ("f" + std::to_string(i));
    WriteFile(file, RandomBytes((count - i) * 20000, static_cast<unsigned>(i)));
    paths.push_back(file.wstring());
  }
  constexpr std::uint32_t anHour = 3600 * 1000;
  for (const TSimdLevel level : AvailableSimdLevels()) {
    for (const std::size_t slots : {THashPool::DefaultMaxInFlight, std::size_t{8}, FewestSlots}) {
      const std::string run = RunName(level, 2, slots);
      const TWatchdog watchdog(run);
      THashPool pool([&](std::size_t i) { return paths[i]; }, count, 2, nullptr, level, slots);
      for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(Done(pool.Wait(i, true, anHour)), fsHashed) << run << ", file " << i;
      }
    }
  }
  fs::remove_all(folder);
}

// A worker about to open a pipe, whose writer may take its time, first wakes
// the reporter for the file it has done: here the writer waits until that
// file has been shown. The reporter waits an hour, so a file done that only
// a time-out would show is a hang, which the watchdog ends.
TEST(HashPoolTest, AFileDoneIsShownWhileTheNextWaitsForAPipesWriter) {
  constexpr std::uint32_t anHour = 3600 * 1000;
  for (const TSimdLevel level : AvailableSimdLevels()) {
    const std::string run = RunName(level, 1, THashPool::DefaultMaxInFlight) + ", a pipe second";
    const TWatchdog watchdog(run);
    std::mutex lock;
    std::condition_variable shown;
    bool firstShown = false;
    const TInputOpener open = [&](const TInputName& input, std::uint32_t* errorCode,
                                  const std::atomic<bool>* stop) -> std::unique_ptr<TStream> {
      *errorCode = 0;
      if (input.ToEnd) {
        std::unique_lock<std::mutex> guard(lock);
        while (!firstShown && !stop->load()) shown.wait_for(guard, std::chrono::milliseconds(10));
      }
      return std::make_unique<TMemoryStream>(std::vector<std::uint8_t>(100, 'p'));
    };
    THashPool pool([](std::size_t i) { return TInputName(std::to_wstring(i), i == 1); }, 2, 1,
                   nullptr, level, THashPool::DefaultMaxInFlight, open);
    EXPECT_EQ(Done(pool.Wait(0, true, anHour)), fsHashed) << run;
    {
      const std::lock_guard<std::mutex> guard(lock);
      firstShown = true;
    }
    shown.notify_all();
    EXPECT_EQ(Done(pool.Wait(1, true, anHour)), fsHashed) << run;
  }
}

// A file of Size zero bytes, as a sparse file reads, that needs no room on a
// disk: Windows' C runtime refuses to make a file larger than the free space.
// It counts what it delivers, and says when it is closed, for the test to
// read once the pool that read it is gone.
class TLargeZeroStream : public TStream {
 public:
  TLargeZeroStream(std::int64_t size, std::atomic<std::int64_t>& delivered,
                   std::atomic<bool>& closed)
      : Bytes(size), Delivered(delivered), Closed(closed) {}
  ~TLargeZeroStream() override { Closed.store(true); }

  std::int64_t Size() override { return Bytes; }
  std::int32_t Read(void* buffer, std::int32_t count) override {
    const auto given =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(Bytes - Cursor, 0, count));
    std::fill_n(static_cast<char*>(buffer), given, '\0');
    Cursor += given;
    Delivered.fetch_add(given);
    return given;
  }
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    Cursor = (origin == soBeginning ? 0 : origin == soCurrent ? Cursor : Bytes) + offset;
    return Cursor;
  }

 private:
  const std::int64_t Bytes;
  std::int64_t Cursor = 0;
  std::atomic<std::int64_t>& Delivered;
  std::atomic<bool>& Closed;
};

// A pool that stops gives up the large file being hashed, closes it, and
// stops the workers whatever they do: with files left and few slots, the
// workers that are not hashing it wait for room then. Hashing 64 GiB takes
// more than a minute on any processor, far beyond the watchdog's deadline;
// stopped just after its first bytes were hashed, the pool has read less
// than a 64th of it.
TEST(HashPoolTest, StoppingGivesUpTheLargeFileBeingHashed) {
  constexpr std::int64_t large = std::int64_t{64} << 30;
  const struct {
    int Workers;
    std::size_t Files;
    std::size_t Slots;
  } cases[] = {{1, 1, THashPool::DefaultMaxInFlight},
               {3, 500, THashPool::DefaultMaxInFlight},
               {3, 500, FewestSlots}};
  for (const TSimdLevel level : AvailableSimdLevels()) {
    for (const auto& [workers, files, slots] : cases) {
      const std::string run =
          RunName(level, workers, slots) + ", " + std::to_string(files) + " files, stopped early";
      // The large file comes after a small one when there are more.
      const std::size_t largeAt = files > 1 ? 1 : 0;
      std::atomic<std::int64_t> delivered{0};
      std::atomic<bool> closed{false};
      const auto open = [&](const TInputName& input, std::uint32_t*,
                            const std::atomic<bool>*) -> std::unique_ptr<TStream> {
        if (input.Path == std::to_wstring(largeAt)) {
          return std::make_unique<TLargeZeroStream>(large, delivered, closed);
        }
        return std::make_unique<TMemoryStream>(std::vector<std::uint8_t>{'x'});
      };
      {
        const TWatchdog watchdog(run);
        THashPool pool([](std::size_t i) { return std::to_wstring(i); }, files, workers, nullptr,
                       level, slots, open);
        // Files are waited for in order: giving one up before it is done
        // would let a worker reuse its slot while another still writes it.
        for (std::size_t i = 0; i < largeAt; ++i) WaitUntilDone(pool, i);
        const TFileSlot* slot = &pool.Wait(largeAt, false, 10);
        while (Done(*slot) == fsWaiting) slot = &pool.Wait(largeAt, false, 10);
        while (slot->Position.load() == 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Time for the other workers to claim the next files, and with few
        // slots to wait for room.
        if (files > 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }  // the reporter gives up early, as when a list save fails
      EXPECT_TRUE(closed.load()) << run;
      EXPECT_GT(delivered.load(), 0) << run;
      EXPECT_LT(delivered.load(), large / 64) << run;
    }
  }
}

// What ends a worker, here its path source failing, is raised on the
// reporter's thread by Wait, instead of ending the process from the worker's.
TEST(HashPoolTest, AnErrorThatEndsAWorkerIsRaisedByTheReportersWait) {
  for (const TSimdLevel level : AvailableSimdLevels()) {
    SCOPED_TRACE(static_cast<int>(level));
    const TWatchdog watchdog(RunName(level, 2, THashPool::DefaultMaxInFlight) + ", a worker fails");
    const auto pathAt = [](std::size_t index) {
      if (index == 5) throw std::length_error("no path for file 5");
      return std::wstring(L"/hsum-test-no-such-folder/file") + std::to_wstring(index);
    };
    THashPool pool(pathAt, 40, 2, nullptr, level);
    bool raised = false;
    try {
      for (std::size_t index = 0; index < 40; ++index) {
        EXPECT_EQ(Done(WaitUntilDone(pool, index)), fsOpenFailed);
      }
    } catch (const std::length_error& error) {
      raised = true;
      EXPECT_STREQ(error.what(), "no path for file 5");
    }
    EXPECT_TRUE(raised);
  }
}

}  // namespace
}  // namespace hsum
