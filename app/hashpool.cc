// hashpool.cc - worker threads that hash ahead of the reporting thread.
#include "app/hashpool.h"

#include <chrono>
#include <memory>

#include "app/filestream.h"
#include "platform/platform.h"
#include "streams/strmcache.h"

namespace hsum {
namespace {

// The reporter is woken for every this many files finished, not for each one:
// waking it costs more than hashing a small file. Half of MaxInFlight keeps the
// workers busy while the reporter catches up (measured on 20,000 files of 0-4
// KiB: 16 files a wake-up took 14 % longer).
constexpr std::size_t WakeBatch = THashPool::MaxInFlight / 2;

// A file at least this large wakes the reporter when it is opened and when it
// is done, so that its lines come without delay.
constexpr std::int64_t LargeFile = 1 << 20;

// The worker's digest: MD5 that publishes how far it has come every 64 KiB,
// and gives up the file when the pool stops.
class TPublishingMD5 : public TIdHashMessageDigest5 {
 public:
  explicit TPublishingMD5(const std::atomic<bool>& stopping) : Stopping(stopping) {}

  void TransformBlock() override {
    TIdHashMessageDigest5::TransformBlock();
    if ((++Blocks & 1023) != 0) return;
    Slot->Position.store(Stream->Position(), std::memory_order_relaxed);
    if (Stopping.load(std::memory_order_relaxed)) throw EReadError("The hashing was stopped");
  }

  TFileSlot* Slot = nullptr;
  TStream* Stream = nullptr;
  const std::atomic<bool>& Stopping;

 private:
  std::uint32_t Blocks = 0;
};

}  // namespace

std::optional<std::wstring> DigestFileHex(TIdHash& hasher, TStream& stream, std::int64_t size,
                                          bool toEnd) {
  // A file whose size cannot be found has no sum that could be trusted.
  if (size < 0 && !toEnd) return std::nullopt;
  try {
    if (toEnd) return LowerHexDigits(hasher.DigestToHex(hasher.DigestToEnd(stream)));
    return LowerHexDigits(hasher.DigestStreamHex(stream));
  } catch (const EReadError&) {
    return std::nullopt;
  }
}

THashPool::THashPool(TPathSource pathAt, std::size_t count, int workers, TTickSource tickSource)
    : PathAt(std::move(pathAt)),
      Count(count),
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
  for (std::thread& worker : Workers) worker.join();
}

bool THashPool::Reached(std::size_t index, bool untilDone) const {
  const int state = Slots[index % MaxInFlight].State.load(std::memory_order_acquire);
  return untilDone ? IsFinished(state) : state != fsWaiting;
}

const TFileSlot& THashPool::Wait(std::size_t index, bool untilDone, std::uint32_t timeoutMs) {
  // Only this thread writes WaitingFor.
  const std::size_t waitingFor = WaitingFor.load(std::memory_order_relaxed);
  if (index != waitingFor) {
    // The files given up free their slots for the files MaxInFlight ahead.
    for (std::size_t given = waitingFor; given < index; ++given) {
      Slots[given % MaxInFlight].State.store(fsWaiting, std::memory_order_relaxed);
    }
    // Sequentially consistent with RoomWaiters: either a worker that waits
    // for room sees the new value, or this thread sees the worker and wakes it.
    WaitingFor.store(index, std::memory_order_seq_cst);
    if (RoomWaiters.load(std::memory_order_seq_cst) > 0) {
      std::lock_guard<std::mutex> guard(Lock);
      RoomFree.notify_all();
    }
  }
  // A file that is there needs no lock to be seen.
  if (!Reached(index, untilDone)) {
    std::unique_lock<std::mutex> guard(Lock);
    FileReady.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                       [&] { return Reached(index, untilDone); });
  }
  return Slots[index % MaxInFlight];
}

void THashPool::Publish(std::size_t index, TFileSlot& slot, TFileState state) {
  slot.State.store(state, std::memory_order_release);
  // Most files need no wake-up, and then no lock: publishing a small file
  // costs a store. Waking takes the lock, so that the reporter cannot be
  // between its look at the state and its wait.
  const std::size_t waitingFor = WaitingFor.load(std::memory_order_relaxed);
  if (slot.Size >= LargeFile || index >= waitingFor + WakeBatch || index + 1 == Count) {
    std::lock_guard<std::mutex> guard(Lock);
    FileReady.notify_one();
  }
}

bool THashPool::WaitForRoom(std::size_t index) {
  std::unique_lock<std::mutex> guard(Lock);
  RoomWaiters.fetch_add(1, std::memory_order_seq_cst);
  // The reporter is behind: it has a full batch and more to take.
  FileReady.notify_one();
  RoomFree.wait(guard, [&] {
    return Stopping || index < WaitingFor.load(std::memory_order_seq_cst) + MaxInFlight;
  });
  RoomWaiters.fetch_sub(1, std::memory_order_seq_cst);
  return !Stopping;
}

void THashPool::Work() {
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
    slot.Position.store(0, std::memory_order_relaxed);
    slot.Size = 0;
    slot.ErrorCode = 0;
    slot.DigestHex.clear();
    const std::wstring path = PathAt(index);
    std::unique_ptr<TStream> file = OpenInput(path, &slot.ErrorCode);
    if (!file) {
      Publish(index, slot, fsOpenFailed);
      continue;
    }
    TReadCacheStream stream(file.release(), true);
    slot.Size = stream.Size();
    slot.StartTick = TickSource();
    Publish(index, slot, fsOpened);
    hasher.Slot = &slot;
    hasher.Stream = &stream;
    const bool toEnd = IsStdinPath(path);
    std::optional<std::wstring> digest = DigestFileHex(hasher, stream, slot.Size, toEnd);
    slot.Position.store(stream.Position(), std::memory_order_relaxed);
    if (digest) slot.DigestHex = std::move(*digest);
    Publish(index, slot, digest ? fsHashed : fsReadFailed);
  }
}

}  // namespace hsum
