// resultring.cc - the hand-over of each file's outcome from the workers to the
// reporter.
#include "run/resultring.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace hsum {
namespace {

// A file at least this large, or of unknown length, wakes the reporter when
// it is opened and when it is done, so that its lines come without delay.
constexpr std::int64_t LongFile = 1 << 20;

bool IsLong(std::int64_t size) { return size >= LongFile || size < 0; }

// How long the reporter sleeps before any file ready to be shown wakes it:
// long enough that a reporter which keeps up is not woken for every small
// file, which cost a run over 20,000 of them 14 % on two processors.
constexpr std::int64_t LongSleepMicroseconds = 1000;

// The time on a steady clock, in microseconds.
std::int64_t SteadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TResultRing::TResultRing(std::size_t count, std::size_t maxInFlight, std::vector<std::size_t> first,
                         TMicrosecondSource clock)
    : Count(count),
      // A run of fewer files needs no more slots than it has files, and no
      // slot is then ever given to a second file; making 4,096 took a
      // millisecond of a one-file run.
      MaxInFlight(std::max<std::size_t>(std::min(maxInFlight, count), 2)),
      WakeBatch(MaxInFlight / 2),
      Clock(clock != nullptr ? clock : &SteadyMicroseconds),
      Slots(MaxInFlight),
      First(std::move(first)),
      FirstByIndex(First),
      FirstSlots(First.size()) {
  std::sort(FirstByIndex.begin(), FirstByIndex.end());
}

std::optional<std::size_t> TResultRing::Claim() {
  const std::size_t claim = NextClaim.fetch_add(1, std::memory_order_relaxed);
  if (claim >= Count) return std::nullopt;
  return ClaimedFile(claim);
}

std::size_t TResultRing::UnclaimedFiles() const {
  return Count - std::min(NextClaim.load(std::memory_order_relaxed), Count);
}

bool TResultRing::IsFirst(std::size_t index) const {
  return std::binary_search(FirstByIndex.begin(), FirstByIndex.end(), index);
}

std::size_t TResultRing::ClaimedFile(std::size_t claim) const {
  if (claim < First.size()) return First[claim];
  // The claim - First.size()-th file that is not one of First: every file of
  // First at or before it moves it one on.
  std::size_t index = claim - First.size();
  for (const std::size_t first : FirstByIndex) {
    if (first > index) break;
    ++index;
  }
  return index;
}

bool TResultRing::HasRoom(std::size_t index) const {
  return index < Awaited.load(std::memory_order_acquire) + MaxInFlight || IsFirst(index);
}

TFileSlot& TResultRing::SlotOf(std::size_t index) { return const_cast<TFileSlot&>(SlotAt(index)); }

const TFileSlot& TResultRing::SlotAt(std::size_t index) const {
  if (!FirstByIndex.empty()) {
    const auto found = std::lower_bound(FirstByIndex.begin(), FirstByIndex.end(), index);
    if (found != FirstByIndex.end() && *found == index) {
      return FirstSlots[static_cast<std::size_t>(found - FirstByIndex.begin())];
    }
  }
  return Slots[index % MaxInFlight];
}

bool TResultRing::Reached(std::size_t index, bool untilDone) const {
  // Sequentially consistent, as the stores of Publish: a worker that
  // publishes one file and looks at another must not miss it being published
  // at the same time.
  const int state = SlotAt(index).State.load(std::memory_order_seq_cst);
  return untilDone ? IsFinished(state) : state != fsWaiting;
}

bool TResultRing::OwesWake(std::size_t published, bool longFile, bool force) const {
  // While the reporter sleeps, the file it awaits stays the same.
  const std::size_t awaited = Awaited.load(std::memory_order_relaxed);
  if (!Reached(awaited, true)) return false;
  if (force || longFile || RoomWanted.load(std::memory_order_seq_cst) != NoFile) return true;
  // Files hashed side by side in lanes finish out of order: the file that
  // ends the batch may be done before the one awaited.
  const std::size_t batchEnd = awaited + WakeBatch;
  const bool batchDone = batchEnd < Count && ((published != NoFile && published >= batchEnd) ||
                                              Reached(batchEnd, true));
  return batchDone || Clock() - SleptSince.load(std::memory_order_relaxed) >= LongSleepMicroseconds;
}

void TResultRing::Wake() {
  // Under the lock, so that the reporter cannot be between its look at the
  // state and its wait.
  std::lock_guard<std::mutex> guard(Lock);
  FileReady.notify_one();
}

void TResultRing::Publish(std::size_t index, TFileState state) {
  TFileSlot& slot = SlotOf(index);
  // Once finished, the slot may be given up and taken by another file: its
  // size is read before.
  const bool longFile = IsLong(slot.Size);
  if (IsFinished(state)) {
    FinishedBytes.fetch_add(slot.Position.load(std::memory_order_relaxed),
                            std::memory_order_relaxed);
    FinishedFiles.fetch_add(1, std::memory_order_relaxed);
  }
  slot.State.store(state, std::memory_order_seq_cst);
  // Sequentially consistent with the reporter's going to sleep: either this
  // thread sees it asleep, or the reporter sees the state. Most files need
  // no wake-up, and then no lock: while the reporter is busy, publishing a
  // file costs a store.
  if (!ReporterAsleep.load(std::memory_order_seq_cst)) return;
  // A long file that the reporter awaits shows its progress from its open.
  const bool longOpened =
      longFile && state == fsOpened && index == Awaited.load(std::memory_order_relaxed);
  if (longOpened || OwesWake(index, longFile, false)) Wake();
}

void TResultRing::Nudge(bool force) {
  if (ReporterAsleep.load(std::memory_order_seq_cst) && OwesWake(NoFile, false, force)) Wake();
}

bool TResultRing::WaitForRoom(std::size_t index) {
  std::unique_lock<std::mutex> guard(Lock);
  // The reporter is behind: it has a full batch and more to take.
  FileReady.notify_one();
  // Woken when there is room for a batch of files, not for each one.
  const std::size_t wanted = index + WakeBatch + 1 - MaxInFlight;
  while (!Stopping && Awaited.load(std::memory_order_seq_cst) < wanted) {
    if (wanted < RoomWanted.load(std::memory_order_relaxed)) {
      RoomWanted.store(wanted, std::memory_order_seq_cst);
      // Seen after the store: the reporter may have moved on before it.
      if (Awaited.load(std::memory_order_seq_cst) >= wanted) break;
      // The reporter clears RoomWanted when it makes room: its file, if
      // finished before this store, found no worker waiting for room and
      // may have woken nobody.
      if (ReporterAsleep.load(std::memory_order_relaxed) &&
          Reached(Awaited.load(std::memory_order_relaxed), true)) {
        FileReady.notify_one();
      }
    }
    RoomFree.wait(guard);
  }
  return !Stopping;
}

const TFileSlot& TResultRing::Await(std::size_t index, bool untilDone, std::uint32_t timeoutMs) {
  // Only this thread writes Awaited.
  const std::size_t awaited = Awaited.load(std::memory_order_relaxed);
  if (index != awaited) {
    for (std::size_t given = awaited; given < index; ++given) {
      SlotOf(given).State.store(fsWaiting, std::memory_order_relaxed);
    }
    // Sequentially consistent with RoomWanted: either a worker that waits for
    // room sees the new value, or this thread sees what it waits for and
    // wakes it.
    Awaited.store(index, std::memory_order_seq_cst);
    if (index >= RoomWanted.load(std::memory_order_seq_cst)) {
      std::lock_guard<std::mutex> guard(Lock);
      RoomWanted.store(NoFile, std::memory_order_relaxed);
      RoomFree.notify_all();
    }
  }
  // A file that is there needs no lock to be seen.
  if (!Reached(index, untilDone)) {
    std::unique_lock<std::mutex> guard(Lock);
    SleptSince.store(Clock(), std::memory_order_relaxed);
    ReporterAsleep.store(true, std::memory_order_seq_cst);
    FileReady.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                       [&] { return Stopping || Reached(index, untilDone); });
    ReporterAsleep.store(false, std::memory_order_relaxed);
  }
  return SlotAt(index);
}

void TResultRing::Stop() {
  {
    std::lock_guard<std::mutex> guard(Lock);
    Stopping = true;
  }
  RoomFree.notify_all();
  FileReady.notify_all();
}

}  // namespace hsum
