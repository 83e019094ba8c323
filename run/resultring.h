// resultring.h - the slots in which the workers hand each file's outcome to
// the one reporting thread, in the list's order.
//
// Every file passes through one slot, and its slot through these states:
//
//   free      the file is not claimed yet, or claimed and waiting for room
//             (State fsWaiting). A worker's Claim hands out each file once:
//             the files of first, then the others in order.
//   filled    the worker that claimed the file owns the slot once HasRoom
//             or WaitForRoom says it may: file index has room while it lies
//             fewer than MaxInFlight files after the file the reporter
//             awaits (the files of first have slots of their own). The
//             worker writes the slot's fields and then Publishes fsOpened,
//             and later a final state (or a final state at once); each
//             Publish hands over everything the worker wrote before it. The
//             reporter reads nothing but State and Position until State
//             shows what it waits for; the worker writes nothing but
//             Position between its fsOpened and its final state.
//   awaited   the reporter Awaits the files in order, each until it is
//             finished, and reads the slot's fields.
//   given up  awaiting file index gives up every file before it: their
//             slots are free again (fsWaiting) and belong to the files
//             MaxInFlight later; workers waiting for that room are woken,
//             a batch of files at a time.
//
// Waking the reporter costs more than hashing a small file, so a publish
// wakes it only when it is worth it. The reporter is asleep on one file; a
// long one wakes it when it opens, for its progress. Else it is woken once
// that file is finished and one of these holds: a batch of files after it is finished too;
// the file published is long; a worker waits for room, which only the
// reporter can give; the reporter has slept a while (LongSleepMicroseconds);
// or a worker is about to do something that may take long or not come back
// (Nudge with force: wait, open a pipe, run out of files). Workers Nudge now
// and then while they hash a long file, so that a finished file never waits
// for the reporter's time-out.
#ifndef HSUM_RUN_RESULTRING_H_
#define HSUM_RUN_RESULTRING_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hsum {

// How far the hashing of one file has come; the states from fsOpenFailed on
// are final.
enum TFileState : int { fsWaiting, fsOpened, fsOpenFailed, fsHashed, fsReadFailed };

// True once nothing more will happen to the file: it failed or was hashed.
inline bool IsFinished(int state) { return state >= fsOpenFailed; }

// What a worker publishes of one file. State is the hand-over: Size and
// StartTick are valid once it is fsOpened or beyond, DigestHex once it is
// fsHashed, ErrorCode once it is fsOpenFailed or fsReadFailed (the system's
// code of the open or read that failed; 0 for a file that ended before its
// size). Position is the number of bytes hashed so far, published now and
// then while the file is hashed, and all of them once it is hashed. Data of
// unknown length (the standard input) has Size -1; its length is the final
// Position. Path, the file's path as the path source gave it, is valid once
// the state is beyond fsWaiting, and ReadingText, the line that shows the
// file being read, once it is fsOpened or beyond: both are made on the
// worker, so that the reporter only writes them.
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

// Where the ring reads how long the reporter has slept: a steady clock in
// microseconds, or a clock that a test controls.
using TMicrosecondSource = std::int64_t (*)();

class TResultRing {
 public:
  // The slots of count files, at most maxInFlight of them in flight (at
  // least two), the files of first (indexes, each once) claimed before all
  // others, in that order. clock times the reporter's sleep (nullptr: a
  // steady clock).
  TResultRing(std::size_t count, std::size_t maxInFlight, std::vector<std::size_t> first,
              TMicrosecondSource clock = nullptr);
  TResultRing(const TResultRing&) = delete;
  TResultRing& operator=(const TResultRing&) = delete;

  // Workers' side.

  // The next file to hash, each once; nullopt once all have been claimed.
  std::optional<std::size_t> Claim();
  // The files not claimed yet.
  std::size_t UnclaimedFiles() const;
  // True when file index is one of first.
  bool IsFirst(std::size_t index) const;
  // The file the reporter awaits now, or last awaited.
  std::size_t AwaitedFile() const { return Awaited.load(std::memory_order_relaxed); }
  // True when the slot of file index, claimed, is free for it now.
  bool HasRoom(std::size_t index) const;
  // Waits until the slot of file index is free for it; false when the ring
  // stops first.
  bool WaitForRoom(std::size_t index);
  // The slot of file index, for the worker that claimed it once it has room.
  TFileSlot& SlotOf(std::size_t index);
  // Hands file index's slot over in state, and wakes the reporter if that is
  // worth it.
  void Publish(std::size_t index, TFileState state);
  // Wakes a reporter whose file is ready and has waited long enough; with
  // force, whenever its file is ready: the worker may not publish for long.
  void Nudge(bool force);

  // The reporter's side.

  // Waits until file index has been opened or has failed to open (untilDone
  // false), or has been hashed or has failed (untilDone true), or until
  // timeoutMs have passed, or the ring stops. Returns the file's slot,
  // whatever its state. Files must be awaited in order, each until it is
  // finished; awaiting file index gives up every file before it.
  const TFileSlot& Await(std::size_t index, bool untilDone, std::uint32_t timeoutMs);

  // Stops the ring: room and the reporter are waited for no more.
  void Stop();

  // The files finished so far (hashed, or failed to open or to read), and
  // the bytes hashed of them: the whole run's progress. Any thread may read
  // them; they only grow.
  std::size_t FilesFinished() const { return FinishedFiles.load(std::memory_order_relaxed); }
  std::int64_t BytesFinished() const { return FinishedBytes.load(std::memory_order_relaxed); }

 private:
  bool Reached(std::size_t index, bool untilDone) const;
  // True when the reporter, asleep, is to be woken now that its file is
  // finished; published is the file just published (longFile: a long one),
  // or NoFile for none.
  bool OwesWake(std::size_t published, bool longFile, bool force) const;
  void Wake();
  const TFileSlot& SlotAt(std::size_t index) const;
  // The file that the claim-th claim takes.
  std::size_t ClaimedFile(std::size_t claim) const;

  const std::size_t Count;
  const std::size_t MaxInFlight;
  // The reporter is woken for a batch of this many files, not for each one
  // (measured on 20,000 files of 0-4 KiB: 16 files a wake-up took 14 %
  // longer); half the slots keeps the workers busy while it catches up.
  const std::size_t WakeBatch;
  const TMicrosecondSource Clock;
  std::vector<TFileSlot> Slots;
  // The files to claim first, in that order; the same sorted by index, and
  // their slots in that order.
  const std::vector<std::size_t> First;
  std::vector<std::size_t> FirstByIndex;
  std::vector<TFileSlot> FirstSlots;
  std::atomic<std::size_t> NextClaim{0};
  // The file the reporter awaits; written by the reporter alone.
  std::atomic<std::size_t> Awaited{0};
  // No file, for RoomWanted and OwesWake.
  static constexpr std::size_t NoFile = static_cast<std::size_t>(-1);
  // The file the reporter must await before the workers that wait for room
  // have it; NoFile while none waits. Written with Lock held.
  std::atomic<std::size_t> RoomWanted{NoFile};
  // True while the reporter sleeps until its file is there, since
  // SleptSince (on Clock). Written with Lock held.
  std::atomic<bool> ReporterAsleep{false};
  std::atomic<std::int64_t> SleptSince{0};
  std::mutex Lock;
  std::condition_variable RoomFree;
  std::condition_variable FileReady;
  // Guarded by Lock.
  bool Stopping = false;
  // Counted as files are published finished.
  std::atomic<std::size_t> FinishedFiles{0};
  std::atomic<std::int64_t> FinishedBytes{0};
};

}  // namespace hsum

#endif  // HSUM_RUN_RESULTRING_H_
