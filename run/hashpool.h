// hashpool.h - hashes the files of a list on worker threads, ahead of the one
// thread that reports them in the list's order.
//
// The reporting thread owns everything that is seen: the console, the list
// file, the totals and the exit code. Workers only open, read and hash, and
// publish what they found in the file's slot. At most a fixed number of files
// are in flight, so memory stays flat however long the list: one read-ahead
// window per file being hashed (a worker hashes up to a lane width of files
// at once) and one slot per file in flight.
#ifndef HSUM_RUN_HASHPOOL_H_
#define HSUM_RUN_HASHPOOL_H_

#include <atomic>
#include <condition_variable>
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

// How far the hashing of one file has come; the states from fsOpenFailed on
// are final.
enum TFileState : int { fsWaiting, fsOpened, fsOpenFailed, fsHashed, fsReadFailed };

// True once nothing more will happen to the file: it failed or was hashed.
inline bool IsFinished(int state) { return state >= fsOpenFailed; }

// What a worker publishes of one file. State is the hand-over: Size and
// StartTick are valid once it is fsOpened or beyond, DigestHex once it is
// fsHashed, ErrorCode once it is fsOpenFailed or fsReadFailed (the system's
// code of the open or read that failed; 0 for a file that ended before its
// size). Position is the number of bytes
// hashed so far, published now and then while the file is hashed, and all of
// them once it is hashed. Data of unknown length (the standard input) has Size
// -1; its length is the final Position. Path, the file's path as the path
// source gave it, is valid once the state is beyond fsWaiting, and
// ReadingText, the line that shows the file being read, once it is fsOpened
// or beyond: both are made on the worker, so that the reporter only writes
// them.
struct TFileSlot {
  std::atomic<int> State{fsWaiting};
  std::atomic<std::int64_t> Position{0};
  std::int64_t Size = 0;
  std::uint32_t ErrorCode = 0;
  std::uint32_t StartTick = 0;
  std::wstring DigestHex;
  std::wstring Path;
  std::wstring ReadingText;
};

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
  // timeoutMs have passed. Returns the file's slot, whatever its state. Files
  // must be waited for in order, each until it is finished; waiting for file
  // index gives up every file before it, whose slots may then be reused, so
  // a file given up unfinished may have its slot written by two workers.
  // Raises here, on the reporting
  // thread, what ended a worker (no memory for a window): the workers have
  // stopped then, and the run ends through its error path.
  const TFileSlot& Wait(std::size_t index, bool untilDone, std::uint32_t timeoutMs);

  // The files finished so far (hashed, or failed to open or to read), and
  // the bytes hashed of them: the whole run's progress. Any thread may read
  // them; they only grow.
  std::size_t FilesFinished() const { return FinishedFiles.load(std::memory_order_relaxed); }
  std::int64_t BytesFinished() const { return FinishedBytes.load(std::memory_order_relaxed); }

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
    // to be tried again once one of them is closed (WaitForClose with
    // closesSeen).
    oaLater,
  };
  // Opens the claimed file into its slot, counted among the files open, and
  // publishes that; data of unknown length has the slot's Size -1. A file
  // read whole is opened from its bytes.
  TOpenAttempt OpenClaimed(const TClaimed& claimed, TFileSlot& slot,
                           std::unique_ptr<TReadCacheStream>& stream, std::uint64_t& closesSeen);
  // Closes a stream that OpenClaimed opened, and wakes a worker that waits
  // for a file to close.
  void CloseClaimed(std::unique_ptr<TReadCacheStream>& stream);
  // Counts a file about to be opened among the files open, unless OpenLimit
  // are open already; false then.
  bool TakeOpenPlace();
  // Gives back a place that TakeOpenPlace took: a file closed, or not opened.
  void GiveBackOpenPlace();
  // Waits until a file of the pool has been closed since ClosedFiles was
  // closesSeen, or none is open; false when the pool stops first.
  bool WaitForClose(std::uint64_t closesSeen);
  // Hashes the opened file whole with hasher and publishes the outcome.
  void HashWhole(TIdHash& hasher, std::size_t index, TFileSlot& slot, TStream& stream);
  // True when a worker with active files in its lanes may take another: no
  // worker should hold more than its share of the files left.
  bool WantsAnotherFile(std::size_t active) const;
  // A worker's share, rounded up, of the files not yet claimed and inLanes
  // more.
  std::size_t ShareOfFilesLeft(std::size_t inLanes) const;
  // Waits until file index has a slot; false when the pool stops first.
  bool WaitForRoom(std::size_t index);
  // True when file index is one of First.
  bool IsFirst(std::size_t index) const;
  // True when file index, claimed, must wait for room in the ring of slots:
  // the files of First have slots of their own.
  bool NeedsRoom(std::size_t index) const;
  // The file that the claim-th claim takes: the files of First, then every
  // other one in order.
  std::size_t ClaimedFile(std::size_t claim) const;
  // The slot of file index: its own for a file of First, else its place in
  // the ring.
  TFileSlot& SlotOf(std::size_t index);
  const TFileSlot& SlotOf(std::size_t index) const;
  void Publish(std::size_t index, TFileSlot& slot, TFileState state);
  bool Reached(std::size_t index, bool untilDone) const;

  const TPathSource PathAt;
  const TInputOpener Open;
  const TLineMaker ReadingLine;
  const std::size_t Count;
  const TFileReads Reads;
  const std::size_t MaxInFlight;
  // The reporter is woken for every this many files finished, not for each
  // one: waking it costs more than hashing a small file. Half of MaxInFlight
  // keeps the workers busy while the reporter catches up (measured on 20,000
  // files of 0-4 KiB: 16 files a wake-up took 14 % longer).
  const std::size_t WakeBatch;
  const TSimdLevel Level;
  // The workers that share the files: those asked for until the start is
  // over, then those that started.
  std::atomic<int> WorkerCount;
  TTickSource TickSource;
  std::vector<TFileSlot> Slots;
  // The files to claim first, in that order; the same sorted by index, and
  // their slots in that order.
  const std::vector<std::size_t> First;
  std::vector<std::size_t> FirstByIndex;
  std::vector<TFileSlot> FirstSlots;
  std::mutex Lock;
  // Workers wait here for room or for a file to close, the reporter for its
  // file.
  std::condition_variable RoomFree;
  std::condition_variable FileClosed;
  std::condition_variable FileReady;
  // The next file for a worker to take.
  std::atomic<std::size_t> NextToClaim{0};
  // The file the reporter waits for; written by the reporter alone.
  std::atomic<std::size_t> WaitingFor{0};
  // The file the reporter must wait for before a worker that waits for room
  // has it; NoneWanted while no worker waits. Written with Lock held.
  static constexpr std::size_t NoneWanted = static_cast<std::size_t>(-1);
  std::atomic<std::size_t> RoomWanted{NoneWanted};
  // True while the reporter sleeps until its file is there. Written with
  // Lock held.
  std::atomic<bool> ReporterAsleep{false};
  // When the reporter last went to sleep, on a steady clock in microseconds.
  std::atomic<std::int64_t> SleptSince{0};
  // Guarded by Lock.
  bool Stopping = false;
  // Set with Stopping; read by the workers' digests without the lock, so that
  // a large file being hashed is given up, and by the waits of a pipe that
  // stays silent (TInputOpener's stop).
  std::atomic<bool> Cancelled{false};
  // Files open in the lanes of all workers, for their shares.
  std::atomic<std::size_t> InLanes{0};
  // What ended a worker, for the reporter to raise; set once, with Lock held.
  std::exception_ptr Failure;
  std::atomic<bool> Failed{false};
  // Files that the workers hold open or are opening, at most OpenLimit; the
  // limit is lowered when the system runs out of descriptors.
  std::atomic<std::size_t> OpenFiles{0};
  std::atomic<std::size_t> OpenLimit{static_cast<std::size_t>(-1)};
  // How many times a place among the open files was given back, for a
  // worker that waits for one.
  std::atomic<std::uint64_t> ClosedFiles{0};
  // True once a worker has waited for a file to close: from then on a close
  // takes the lock to wake it. Written with Lock held.
  std::atomic<bool> CloseAwaited{false};
  // Counted as files are published finished.
  std::atomic<std::size_t> FinishedFiles{0};
  std::atomic<std::int64_t> FinishedBytes{0};
  std::vector<std::thread> Workers;
};

}  // namespace hsum

#endif  // HSUM_RUN_HASHPOOL_H_
