// hashpool.cc - worker threads that hash ahead of the reporting thread.
#include "run/hashpool.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "digest/md5block.h"
#include "platform/platform.h"
#include "run/filestream.h"
#include "streams/strmcache.h"

namespace hsum {
namespace {

// A file at least this large wakes the reporter when it is opened and when it
// is done, so that its lines come without delay.
constexpr std::int64_t LargeFile = 1 << 20;

// Raised by the worker's digest when the pool stops: the file is given up
// unhashed. Not a read error, though it ends the file as one does.
class EHashingStopped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The worker's digest: MD5 that publishes how far it has come every 64 KiB,
// and gives up the file when the pool stops.
class TPublishingMD5 : public TIdHashMessageDigest5 {
 public:
  explicit TPublishingMD5(const std::atomic<bool>& stopping) : Stopping(stopping) {}

  void TransformBlock() override {
    TIdHashMessageDigest5::TransformBlock();
    if ((++Blocks & 1023) != 0) return;
    Slot->Position.store(Stream->Position(), std::memory_order_relaxed);
    if (Stopping.load(std::memory_order_relaxed)) throw EHashingStopped("The hashing was stopped");
  }

  TFileSlot* Slot = nullptr;
  TStream* Stream = nullptr;
  const std::atomic<bool>& Stopping;

 private:
  std::uint32_t Blocks = 0;
};

// A file in flight in a worker's lane.
struct TLaneFile {
  std::size_t Index = 0;
  TFileSlot* Slot = nullptr;
  std::unique_ptr<TReadCacheStream> Stream;
  // Bytes read from the stream, and compressed from the data itself.
  std::int64_t Read = 0;
  std::int64_t Compressed = 0;
  // The unread part of the piece: Piece[PieceStart, PieceEnd). The piece is
  // the stream's read-ahead window, whose blocks are compressed where they
  // stand, or Joined.
  const std::uint8_t* Piece = nullptr;
  std::size_t PieceStart = 0;
  std::size_t PieceEnd = 0;
  // The blocks of the padded tail (1 or 2) once built, and how many of them
  // are compressed.
  std::size_t TailBlocks = 0;
  std::size_t TailDone = 0;
  alignas(64) TPaddedTail Tail;
  // A block whose bytes the stream delivered in two reads.
  alignas(64) std::array<std::uint8_t, Md5BlockSize> Joined;
};

// Reads on once fewer than a block's bytes are left in the piece: the next
// window in place, or, where a block's bytes come in two reads, that block
// joined. Exactly the size is read, as in the one-file digest, even from a
// file that has grown since it was opened. False when the file delivers fewer
// bytes than its size.
bool ReadOn(TLaneFile& file) {
  const auto wantedUpTo = [&file](std::size_t most) {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(most), file.Slot->Size - file.Read));
  };
  std::size_t rest = file.PieceEnd - file.PieceStart;
  if (rest == 0) {
    const std::span<const std::uint8_t> window =
        file.Stream->ReadView(wantedUpTo(TCachedStream::DefaultCacheSize));
    if (window.empty()) return false;
    file.Read += static_cast<std::int64_t>(window.size());
    file.Piece = window.data();
    file.PieceStart = 0;
    file.PieceEnd = window.size();
    if (file.PieceEnd >= Md5BlockSize || file.Read == file.Slot->Size) return true;
    rest = file.PieceEnd;
  }
  std::memmove(file.Joined.data(), file.Piece + file.PieceStart, rest);
  while (rest < Md5BlockSize && file.Read < file.Slot->Size) {
    const std::span<const std::uint8_t> more =
        file.Stream->ReadView(wantedUpTo(Md5BlockSize - rest));
    if (more.empty()) return false;
    std::memcpy(file.Joined.data() + rest, more.data(), more.size());
    rest += more.size();
    file.Read += static_cast<std::int64_t>(more.size());
  }
  file.Piece = file.Joined.data();
  file.PieceStart = 0;
  file.PieceEnd = rest;
  return true;
}

// The block the lane compresses next: from the file's data while whole
// blocks of it remain, then from the padded tail. nullptr when the file
// delivers fewer bytes than its size.
const std::uint8_t* NextBlock(TLaneFile& file) {
  if (file.TailBlocks == 0) {
    if (file.PieceEnd - file.PieceStart < Md5BlockSize && file.Read < file.Slot->Size &&
        !ReadOn(file)) {
      return nullptr;
    }
    if (file.PieceEnd - file.PieceStart >= Md5BlockSize) return file.Piece + file.PieceStart;
    file.TailBlocks = BuildPaddedTail({file.Piece + file.PieceStart, file.Piece + file.PieceEnd},
                                      static_cast<std::uint64_t>(file.Slot->Size), file.Tail);
  }
  return file.Tail.data() + file.TailDone * Md5BlockSize;
}

// The block after the one NextBlock gave, for a lane that takes two at once:
// both in the piece, or both blocks of the tail; else nullptr, as reading on
// could overwrite the block NextBlock gave.
const std::uint8_t* FollowingBlock(const TLaneFile& file) {
  if (file.TailBlocks == 0) {
    const bool both = file.PieceEnd - file.PieceStart >= 2 * Md5BlockSize;
    return both ? file.Piece + file.PieceStart + Md5BlockSize : nullptr;
  }
  return file.TailBlocks - file.TailDone == 2 ? file.Tail.data() + Md5BlockSize : nullptr;
}

// Counts the block NextBlock gave as compressed; true when it was the last.
bool AdvanceFile(TLaneFile& file) {
  if (file.TailBlocks == 0) {
    file.PieceStart += Md5BlockSize;
    file.Compressed += Md5BlockSize;
    // How far the file has come, every 64 KiB, for the reporter's progress.
    if ((file.Compressed & 0xFFFF) == 0) {
      file.Slot->Position.store(file.Compressed, std::memory_order_relaxed);
    }
    return false;
  }
  return ++file.TailDone == file.TailBlocks;
}

}  // namespace

std::optional<std::wstring> DigestFileHex(TIdHash& hasher, TStream& stream, std::int64_t size,
                                          bool toEnd) {
  // A file whose size cannot be found has no sum that could be trusted.
  if (size < 0 && !toEnd) return std::nullopt;
  try {
    const std::wstring hex =
        toEnd ? hasher.DigestToHex(hasher.DigestToEnd(stream)) : hasher.DigestStreamHex(stream);
    // A read-ahead that failed beyond what the digest took still leaves the
    // data unknown: a pseudo-file reports size 0 and fails when read.
    if (stream.ReadErrorCode() != 0) return std::nullopt;
    return LowerHexDigits(hex);
  } catch (const EReadError&) {
    return std::nullopt;
  }
}

THashPool::THashPool(TPathSource pathAt, std::size_t count, int workers, TTickSource tickSource,
                     TSimdLevel level, std::size_t maxInFlight, TInputOpener open)
    : PathAt(std::move(pathAt)),
      Open(open ? std::move(open) : TInputOpener(&OpenInput)),
      Count(count),
      MaxInFlight(std::max<std::size_t>(maxInFlight, 2)),
      WakeBatch(MaxInFlight / 2),
      Level(level),
      WorkerCount(std::max(workers, 1)),
      TickSource(tickSource != nullptr ? tickSource : &platform::TickCount),
      Slots(MaxInFlight) {
  for (int i = 0; i < workers; ++i) Workers.emplace_back(&THashPool::Work, this);
}

THashPool::~THashPool() {
  {
    std::lock_guard<std::mutex> guard(Lock);
    Stopping = true;
  }
  Cancelled.store(true, std::memory_order_relaxed);
  RoomFree.notify_all();
  FileClosed.notify_all();
  for (std::thread& worker : Workers) worker.join();
}

bool THashPool::Reached(std::size_t index, bool untilDone) const {
  const int state = Slots[index % MaxInFlight].State.load(std::memory_order_acquire);
  return untilDone ? IsFinished(state) : state != fsWaiting;
}

const TFileSlot& THashPool::Wait(std::size_t index, bool untilDone, std::uint32_t timeoutMs) {
  if (Failed.load(std::memory_order_acquire)) std::rethrow_exception(Failure);
  // Only this thread writes WaitingFor.
  const std::size_t waitingFor = WaitingFor.load(std::memory_order_relaxed);
  if (index != waitingFor) {
    // The files given up free their slots for the files MaxInFlight ahead.
    for (std::size_t given = waitingFor; given < index; ++given) {
      Slots[given % MaxInFlight].State.store(fsWaiting, std::memory_order_relaxed);
    }
    // Sequentially consistent with RoomWanted: either a worker that waits for
    // room sees the new value, or this thread sees what it waits for and
    // wakes it.
    WaitingFor.store(index, std::memory_order_seq_cst);
    if (index >= RoomWanted.load(std::memory_order_seq_cst)) {
      std::lock_guard<std::mutex> guard(Lock);
      RoomWanted.store(NoneWanted, std::memory_order_relaxed);
      RoomFree.notify_all();
    }
  }
  // A file that is there needs no lock to be seen.
  if (!Reached(index, untilDone)) {
    std::unique_lock<std::mutex> guard(Lock);
    // Sequentially consistent with the slots' states: either a worker that
    // publishes sees that this thread sleeps, or this thread sees the file.
    ReporterAsleep.store(true, std::memory_order_seq_cst);
    FileReady.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                       [&] { return Reached(index, untilDone) || Failure; });
    ReporterAsleep.store(false, std::memory_order_relaxed);
    if (Failure) std::rethrow_exception(Failure);
  }
  return Slots[index % MaxInFlight];
}

void THashPool::Publish(std::size_t index, TFileSlot& slot, TFileState state) {
  // Once published, the slot may be given up and taken by another file: its
  // size is read before.
  const bool large = slot.Size >= LargeFile;
  slot.State.store(state, std::memory_order_seq_cst);
  // Most files need no wake-up, and then no lock: while the reporter is busy,
  // publishing a file costs a store. A sleeping reporter is woken for a large
  // file, and once the file it waits for is finished, for a batch of files,
  // or for what is left when fewer than a batch remain: files hashed side by
  // side in lanes finish out of order, and waking it for files it cannot
  // show yet only puts it to sleep again. Waking takes the lock, so that the
  // reporter cannot be between its look at the state and its wait.
  if (!ReporterAsleep.load(std::memory_order_seq_cst)) return;
  const std::size_t waitingFor = WaitingFor.load(std::memory_order_relaxed);
  const bool batchReady = (index >= waitingFor + WakeBatch || waitingFor + WakeBatch >= Count) &&
                          Reached(waitingFor, true);
  if (large || batchReady) {
    std::lock_guard<std::mutex> guard(Lock);
    FileReady.notify_one();
  }
}

bool THashPool::WaitForRoom(std::size_t index) {
  std::unique_lock<std::mutex> guard(Lock);
  // The reporter is behind: it has a full batch and more to take.
  FileReady.notify_one();
  // Woken when there is room for a batch of files, not for each one.
  const std::size_t wanted = index + WakeBatch + 1 - MaxInFlight;
  while (!Stopping && WaitingFor.load(std::memory_order_seq_cst) < wanted) {
    if (wanted < RoomWanted.load(std::memory_order_relaxed)) {
      RoomWanted.store(wanted, std::memory_order_seq_cst);
      // Seen after the store: the reporter may have moved on before it.
      if (WaitingFor.load(std::memory_order_seq_cst) >= wanted) break;
    }
    RoomFree.wait(guard);
  }
  return !Stopping;
}

void THashPool::Work() {
  // An exception that left a thread's body would end the process without a
  // report. A file's own failures are published in its slot; what reaches
  // this point (no memory) ends the run, reported by the reporter's thread.
  try {
    WorkWithSpares();
  } catch (...) {
    Fail(std::current_exception());
  }
}

void THashPool::Fail(std::exception_ptr error) {
  std::lock_guard<std::mutex> guard(Lock);
  if (!Failure) Failure = std::move(error);
  Failed.store(true, std::memory_order_release);
  Stopping = true;
  Cancelled.store(true, std::memory_order_relaxed);
  RoomFree.notify_all();
  FileReady.notify_all();
}

void THashPool::WorkWithSpares() {
  // The streams of this worker take one another's buffers.
  TSpareWindows spares;
  TSpareWindows::TUse useSpares(spares);
  if (LaneWidth(Level) > 1) {
    WorkInLanes();
  } else {
    WorkOneAtATime();
  }
}

bool THashPool::TakeOpenPlace() {
  std::size_t open = OpenFiles.load(std::memory_order_seq_cst);
  do {
    if (open >= OpenLimit.load(std::memory_order_relaxed)) return false;
  } while (!OpenFiles.compare_exchange_weak(open, open + 1, std::memory_order_seq_cst));
  return true;
}

void THashPool::GiveBackOpenPlace() {
  OpenFiles.fetch_sub(1, std::memory_order_seq_cst);
  // Sequentially consistent with CloseAwaited: either a worker that is about
  // to wait sees this close, or this thread sees that it waits and wakes it.
  ClosedFiles.fetch_add(1, std::memory_order_seq_cst);
  if (!CloseAwaited.load(std::memory_order_seq_cst)) return;
  std::lock_guard<std::mutex> guard(Lock);
  FileClosed.notify_all();
}

bool THashPool::WaitForClose(std::uint64_t closesSeen) {
  std::unique_lock<std::mutex> guard(Lock);
  CloseAwaited.store(true, std::memory_order_seq_cst);
  FileClosed.wait(guard, [&] {
    return Stopping || ClosedFiles.load(std::memory_order_seq_cst) != closesSeen ||
           OpenFiles.load(std::memory_order_seq_cst) == 0;
  });
  return !Stopping;
}

THashPool::TOpenAttempt THashPool::OpenClaimed(std::size_t index, TFileSlot& slot,
                                               std::unique_ptr<TReadCacheStream>& stream,
                                               bool& toEnd, std::uint64_t& closesSeen) {
  closesSeen = ClosedFiles.load(std::memory_order_seq_cst);
  if (!TakeOpenPlace()) return oaLater;
  slot.Position.store(0, std::memory_order_relaxed);
  slot.Size = 0;
  slot.ErrorCode = 0;
  slot.DigestHex.clear();
  const TInputName input = PathAt(index);
  std::unique_ptr<TStream> file = Open(input, &slot.ErrorCode);
  if (!file) {
    // A file that found no descriptor while the pool's own files held them
    // waits for one of them to close, and is tried at once when one closed
    // while it was being opened.
    const std::size_t othersOpen = OpenFiles.load(std::memory_order_seq_cst) - 1;
    const bool closedSince = ClosedFiles.load(std::memory_order_seq_cst) != closesSeen;
    GiveBackOpenPlace();
    if (!platform::IsTooManyOpenFiles(slot.ErrorCode) || (othersOpen == 0 && !closedSince)) {
      Publish(index, slot, fsOpenFailed);
      return oaFailed;
    }
    // One place fewer than were open, for what the rest of the program opens
    // meanwhile (the reporter, the list being checked).
    const std::size_t limit = std::max<std::size_t>(othersOpen, 2) - 1;
    std::size_t current = OpenLimit.load(std::memory_order_relaxed);
    while (limit < current && !OpenLimit.compare_exchange_weak(current, limit)) {
    }
    // The place given back just now is no close to wait for.
    ++closesSeen;
    return oaLater;
  }
  stream = std::make_unique<TReadCacheStream>(file.release(), true);
  slot.Size = stream->Size();
  slot.StartTick = TickSource();
  Publish(index, slot, fsOpened);
  toEnd = input.ToEnd;
  return oaOpened;
}

void THashPool::CloseClaimed(std::unique_ptr<TReadCacheStream>& stream) {
  stream.reset();
  GiveBackOpenPlace();
}

void THashPool::HashWhole(TIdHash& hasher, std::size_t index, TFileSlot& slot, TStream& stream,
                          bool toEnd) {
  std::optional<std::wstring> digest;
  try {
    digest = DigestFileHex(hasher, stream, slot.Size, toEnd);
  } catch (const EHashingStopped&) {
    // Nobody waits for the file any more; it is published as failed all the same.
  }
  slot.Position.store(stream.Position(), std::memory_order_relaxed);
  if (digest) slot.DigestHex = std::move(*digest);
  slot.ErrorCode = stream.ReadErrorCode();
  Publish(index, slot, digest ? fsHashed : fsReadFailed);
}

void THashPool::WorkOneAtATime() {
  TPublishingMD5 hasher(Cancelled);
  for (;;) {
    // Each index goes to one worker; its slot is free once the reporter has
    // given up the file MaxInFlight before it.
    const std::size_t index = NextToClaim.fetch_add(1, std::memory_order_relaxed);
    if (index >= Count || Cancelled.load(std::memory_order_relaxed)) return;
    if (index >= WaitingFor.load(std::memory_order_acquire) + MaxInFlight && !WaitForRoom(index)) {
      return;
    }
    TFileSlot& slot = Slots[index % MaxInFlight];
    std::unique_ptr<TReadCacheStream> stream;
    bool toEnd = false;
    std::uint64_t closesSeen = 0;
    TOpenAttempt attempt = oaLater;
    while ((attempt = OpenClaimed(index, slot, stream, toEnd, closesSeen)) == oaLater) {
      if (!WaitForClose(closesSeen)) return;
    }
    if (attempt == oaFailed) continue;
    hasher.Slot = &slot;
    hasher.Stream = stream.get();
    HashWhole(hasher, index, slot, *stream, toEnd);
    CloseClaimed(stream);
  }
}

bool THashPool::WantsAnotherFile(std::size_t active) const {
  if (active == 0) return true;
  const std::size_t claimed = std::min(NextToClaim.load(std::memory_order_relaxed), Count);
  const std::size_t left = Count - claimed + InLanes.load(std::memory_order_relaxed);
  const auto workers = static_cast<std::size_t>(WorkerCount);
  return active < (left + workers - 1) / workers;
}

void THashPool::WorkInLanes() {
  TPublishingMD5 hasher(Cancelled);
  const std::size_t width = LaneWidth(Level);
  // The files in the lanes, lane i holding lanes[i]; the states of their
  // digests, lane by lane.
  std::vector<std::unique_ptr<TLaneFile>> lanes;
  std::vector<std::unique_ptr<TLaneFile>> spare;
  TMd5LaneStates states;
  std::array<const std::uint8_t*, MaxLaneWidth> blocks{};
  std::array<const std::uint8_t*, MaxLaneWidth> following{};
  std::size_t turn = 0;
  // A file claimed that has no slot yet.
  std::optional<std::size_t> pending;
  bool claimedAll = false;

  // Frees lane i: the last lane's file and state move into it.
  const auto removeLane = [&](std::size_t i) {
    const std::size_t last = lanes.size() - 1;
    CloseClaimed(lanes[i]->Stream);
    if (i != last) {
      std::swap(lanes[i], lanes[last]);
      states.Copy(last, i);
    }
    spare.push_back(std::move(lanes.back()));
    lanes.pop_back();
    InLanes.fetch_sub(1, std::memory_order_relaxed);
  };

  for (;;) {
    if (Cancelled.load(std::memory_order_relaxed)) return;
    // A file already claimed is taken as soon as it has room, whatever the
    // share: the reporter will wait for it.
    while (!claimedAll && lanes.size() < width && (pending || WantsAnotherFile(lanes.size()))) {
      if (!pending) {
        const std::size_t index = NextToClaim.fetch_add(1, std::memory_order_relaxed);
        if (index >= Count) {
          claimedAll = true;
          break;
        }
        pending = index;
      }
      if (*pending >= WaitingFor.load(std::memory_order_acquire) + MaxInFlight) {
        // The reporter may wait for a file in these lanes: hash on, and look
        // for room again after the next blocks.
        if (!lanes.empty()) break;
        if (!WaitForRoom(*pending)) return;
      }
      const std::size_t index = *pending;
      TFileSlot& slot = Slots[index % MaxInFlight];
      std::unique_ptr<TReadCacheStream> stream;
      bool toEnd = false;
      std::uint64_t closesSeen = 0;
      const TOpenAttempt attempt = OpenClaimed(index, slot, stream, toEnd, closesSeen);
      if (attempt == oaLater) {
        // The files in these lanes will close: hash on, and try again after
        // the next blocks. With none here, another worker's must close.
        if (!lanes.empty()) break;
        if (!WaitForClose(closesSeen)) return;
        continue;
      }
      pending.reset();
      if (attempt == oaFailed) continue;
      // Data of unknown length, a file that may be a pseudo-file asked for
      // its size at every read, and a file that would stay alone in the lanes
      // (one lane is slower than the one-file digest) go the one-file way in
      // their turn.
      if (toEnd || slot.Size <= 0 || (lanes.empty() && !WantsAnotherFile(1))) {
        hasher.Slot = &slot;
        hasher.Stream = stream.get();
        HashWhole(hasher, index, slot, *stream, toEnd);
        CloseClaimed(stream);
        if (Cancelled.load(std::memory_order_relaxed)) return;
        continue;
      }
      if (spare.empty()) spare.push_back(std::make_unique<TLaneFile>());
      std::unique_ptr<TLaneFile> file = std::move(spare.back());
      spare.pop_back();
      file->Index = index;
      file->Slot = &slot;
      file->Stream = std::move(stream);
      file->Read = file->Compressed = 0;
      file->Piece = nullptr;
      file->PieceStart = file->PieceEnd = 0;
      file->TailBlocks = file->TailDone = 0;
      states.Start(lanes.size());
      lanes.push_back(std::move(file));
      InLanes.fetch_add(1, std::memory_order_relaxed);
    }
    if (lanes.empty()) {
      if (claimedAll) return;
      continue;
    }
    TakeTurnsInPairedLanes(Level, lanes.size(), turn, [&](std::size_t a, std::size_t b) {
      std::swap(lanes[a], lanes[b]);
      states.Swap(a, b);
    });
    for (std::size_t i = 0; i < lanes.size();) {
      blocks[i] = NextBlock(*lanes[i]);
      if (blocks[i] != nullptr) {
        ++i;
        continue;
      }
      TLaneFile& failed = *lanes[i];
      failed.Slot->Position.store(failed.Stream->Position(), std::memory_order_relaxed);
      failed.Slot->ErrorCode = failed.Stream->ReadErrorCode();
      Publish(failed.Index, *failed.Slot, fsReadFailed);
      removeLane(i);
    }
    // Every file advances one block per call, or two in a paired lane: a
    // large file is never starved by the small ones that pass through the
    // other lanes.
    const std::size_t firstPaired = lanes.size() - PairedLanes(Level, lanes.size());
    for (std::size_t i = firstPaired; i < lanes.size(); ++i) {
      following[i] = FollowingBlock(*lanes[i]);
    }
    CompressLanes(Level, states, blocks.data(), following.data(), lanes.size());
    // From the last lane down, so that a finished lane takes the last
    // lane's file, which is already counted.
    for (std::size_t i = lanes.size(); i-- > 0;) {
      TLaneFile& file = *lanes[i];
      const bool tookTwo = i >= firstPaired && following[i] != nullptr;
      if (!AdvanceFile(file) && !(tookTwo && AdvanceFile(file))) continue;
      file.Slot->DigestHex = LowerHex(states.Digest(i));
      file.Slot->Position.store(file.Slot->Size, std::memory_order_relaxed);
      Publish(file.Index, *file.Slot, fsHashed);
      removeLane(i);
    }
  }
}

}  // namespace hsum
