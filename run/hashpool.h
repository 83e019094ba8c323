// hashpool.h - hashes the files of a list on worker threads, ahead of the one
// thread that reports them in the list's order.
//
// The reporting thread owns everything that is seen: the console, the list
// file, the totals and the exit code. Workers only open, read and hash, and
// publish what they found in the file's slot of a TResultRing, whose header
// states how a slot passes from a worker to the reporter; a TOpenBudget
// bounds the files they hold open. At most a fixed number of files are in
// flight, so memory stays flat however long the list: one read-ahead window
// per file being hashed (a worker hashes up to a lane width of files at once)
// and one slot per file in flight.
#ifndef HSUM_RUN_HASHPOOL_H_
#define HSUM_RUN_HASHPOOL_H_

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "console/bdtimer.h"
#include "digest/idhash.h"
#include "run/filestream.h"
#include "run/openbudget.h"
#include "run/resultring.h"
#include "run/simdlevel.h"
#include "streams/stream.h"
#include "streams/strmcache.h"

namespace hsum {

// The digest of a file's stream as 32 lower-case hexadecimal digits, hashing
// exactly size bytes from its position; for a size that is unknown
// (negative), everything the stream delivers: data of unknown length such as
// the standard input, or a file that reported no length. nullopt when the
// stream delivers fewer than size (shortened while hashed), or when any read
// of it failed, also one ahead of the digest (its ReadErrorCode then tells
// why). Whatever else the hasher raises passes through.
std::optional<std::wstring> DigestFileHex(TIdHash& hasher, TStream& stream, std::int64_t size);

// The file to hash at an index. Workers call it at the same time, so it must
// only read.
using TPathSource = std::function<TInputName(std::size_t index)>;

// Opens a file to hash as OpenInput does: nullptr when it does not open, with
// the system's code in errorCode. Workers call it at the same time. stop is
// set when the pool stops; a pipe's waits for its writer and its data look at
// it, so that a pipe that stays silent cannot hold a worker, and with it the
// pool's end, for ever.
using TInputOpener = std::function<std::unique_ptr<TStream>(
    const TInputName& input, std::uint32_t* errorCode, const std::atomic<bool>* stop)>;

// Makes a line about the file at path. Workers call it at the same time, so
// it must only read.
using TLineMaker = std::function<std::wstring(const std::wstring& path)>;

// How the workers open and read the files they hash: each with the plain
// calls, or, where the system has a platform::TWholeFileReader, the small
// ones read whole a batch at a time, the rest as before.
enum TFileReads { frOneByOne, frBatched };

class THashPool {
 public:
  // Starts workers that hash count files in order, their paths from pathAt.
  // tickSource is the clock of StartTick (nullptr: the system's tick count).
  // Above slScalar, each worker hashes up to LaneWidth(level) files at once in
  // SIMD lanes; at slScalar, one file at a time.
  // At most maxInFlight files are in flight. Files are opened with open
  // (nullptr: OpenInput). When an open finds too many files open
  // (platform::IsTooManyOpenFiles), the file waits until one of the pool's
  // own files is closed and is tried again, and from then on the pool keeps
  // fewer files open at once; it fails only when none of the pool's files
  // is open. readingLine, when given, makes each opened file's ReadingText.
  // The files of first (indexes, each once) are claimed before all others,
  // in that order, and each is hashed whole on its own: files so long that
  // starting them in their turn would leave them to run alone at the end.
  // With frBatched, files other than those of first and data of unknown
  // length are read whole a batch at a time where they are small, and open
  // does not see them.
  // When the system starts fewer workers than asked (it is short of threads
  // or of memory for their stacks), the workers it did start hash every
  // file; when it starts none, raises the std::system_error of that start,
  // with nothing left running.
  THashPool(TPathSource pathAt, std::size_t count, int workers, TTickSource tickSource = nullptr,
            TSimdLevel level = ProcessSimdLevel(), std::size_t maxInFlight = DefaultMaxInFlight,
            TInputOpener open = nullptr, TLineMaker readingLine = nullptr,
            std::vector<std::size_t> first = {}, TFileReads reads = frOneByOne);
  // Stops the workers (a file being hashed is given up, and so is the wait
  // for a pipe's writer or data, on Windows only before a read begins) and
  // joins them.
  ~THashPool();
  THashPool(const THashPool&) = delete;
  THashPool& operator=(const THashPool&) = delete;

  // Waits until file index has been opened or has failed to open (untilDone
  // false), or has been hashed or has failed (untilDone true), or until
  // timeoutMs have passed (TResultRing::Await). Returns the file's slot,
  // whatever its state. Files must be waited for in order, each until it is
  // finished; waiting for file index gives up every file before it, whose
  // slots may then be reused, so a file given up unfinished may have its slot
  // written by two workers. A file that is ready never waits for the time-out:
  // it is for the progress line of a file still being hashed. Raises here, on
  // the reporting thread, what ended a worker (no memory for a window): the
  // workers have stopped then, and the run ends through its error path.
  const TFileSlot& Wait(std::size_t index, bool untilDone, std::uint32_t timeoutMs);

  // The files finished so far, and the bytes hashed of them
  // (TResultRing::FilesFinished).
  std::size_t FilesFinished() const { return Ring.FilesFinished(); }
  std::int64_t BytesFinished() const { return Ring.BytesFinished(); }

  // Files in flight at most by default: claimed by a worker and not yet
  // given up. The workers run this far ahead of the reporter while it waits
  // for a large file; a slot costs about 200 bytes.
  static constexpr std::size_t DefaultMaxInFlight = 4096;

 private:
  // A worker's body: its work, and what ends it early handed to the reporter.
  void Work();
  void WorkWithSpares();
  // Keeps the first error that ended a worker and stops the pool.
  void Fail(std::exception_ptr error);
  // Stops the workers: their waits end, and so does the hashing of a file.
  void Stop();
  // The files that a worker has claimed and not yet opened.
  class TClaimedFiles;
  // Hashes the files it claims one by one.
  void WorkOneAtATime(TClaimedFiles& claimedFiles);
  // Hashes the files it claims side by side in SIMD lanes.
  void WorkInLanes(TClaimedFiles& claimedFiles);
  // A file in a worker's lanes.
  class TLaneFile;
  // One of them: its index, its input, and its bytes when it was read whole.
  struct TClaimed {
    std::size_t Index = 0;
    TInputName Input{std::wstring()};
    std::optional<std::span<const std::uint8_t>> Whole;
  };
  // How an attempt to open a claimed file ended.
  enum TOpenAttempt {
    // Opened into stream, and published so.
    oaOpened,
    // Failed to open, and published so.
    oaFailed,
    // Not opened for want of descriptors while files of the pool are open:
    // to be tried again once one of them is closed (Budget.WaitForClose with
    // closesSeen).
    oaLater,
  };
  // Opens the claimed file into its slot, with a place in the budget, and
  // publishes that; data of unknown length has the slot's Size -1. A file
  // read whole is opened from its bytes.
  TOpenAttempt OpenClaimed(const TClaimed& claimed, TFileSlot& slot,
                           std::unique_ptr<TReadCacheStream>& stream, std::uint64_t& closesSeen);
  // Closes a stream that OpenClaimed opened, and gives back its place.
  void CloseClaimed(std::unique_ptr<TReadCacheStream>& stream);
  // Budget.WaitForClose, with the reporter woken first if its file is ready:
  // the wait may be long.
  bool WaitForClose(std::uint64_t closesSeen);
  // Hashes the opened file whole with hasher and publishes the outcome.
  void HashWhole(TIdHash& hasher, std::size_t index, TFileSlot& slot, TStream& stream);
  // True when a worker with active files in its lanes may take another: no
  // worker should hold more than its share of the files left.
  bool WantsAnotherFile(std::size_t active) const;
  // A worker's share, rounded up, of the files not yet claimed and inLanes
  // more.
  std::size_t ShareOfFilesLeft(std::size_t inLanes) const;

  const TPathSource PathAt;
  const TInputOpener Open;
  const TLineMaker ReadingLine;
  const TFileReads Reads;
  const TSimdLevel Level;
  const TTickSource TickSource;
  TResultRing Ring;
  TOpenBudget Budget;
  // The workers that share the files: those asked for until the start is
  // over, then those that started.
  std::atomic<int> WorkerCount;
  // Set when the pool stops; read by the workers' digests, so that a large
  // file being hashed is given up, and by the waits of a pipe that stays
  // silent (TInputOpener's stop).
  std::atomic<bool> Cancelled{false};
  // Files open in the lanes of all workers, for their shares.
  std::atomic<std::size_t> InLanes{0};
  // What ended a worker, for the reporter to raise; the first one, kept with
  // FailureLock held before Failed is set.
  std::mutex FailureLock;
  std::exception_ptr Failure;
  std::atomic<bool> Failed{false};
  std::vector<std::thread> Workers;
};

}  // namespace hsum

#endif  // HSUM_RUN_HASHPOOL_H_
