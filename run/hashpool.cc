// hashpool.cc - worker threads that hash ahead of the reporting thread.
#include "run/hashpool.h"

#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "digest/md5lanes.h"
#include "platform/platform.h"
#include "run/filestream.h"
#include "streams/memstream.h"
#include "streams/strmcache.h"

namespace hsum {
namespace {

// Raised by the worker's digest when the pool stops: the file is given up
// unhashed. Not a read error, though it ends the file as one does.
class EHashingStopped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Copies text into a slot's kept text, whose room it reuses. Moving a new
// text in would free the old one, made by another worker, into that worker's
// heap, under its lock: on 11 workers those heaps then grew and shrank a page
// at a time, and each change of a heap stopped the page faults of every
// thread.
void KeepText(std::wstring& kept, std::wstring_view text) { kept.assign(text.data(), text.size()); }

// The files that a worker claims at once when it reads them whole a batch at
// a time: one system call opens, reads and closes them all. Fewer took more
// calls, more held files back from the other workers (measured on 11
// threads: 16 and 32 the same, 64 slower). Each has a read-ahead window of
// room.
constexpr std::size_t BatchFiles = 16;

// The blocks between two reports of how far a file has come, as often as the
// lanes report theirs.
constexpr std::uint32_t ProgressBlocks = LaneProgressBytes / Md5BlockSize;

// The worker's digest: MD5 that publishes how far it has come every
// ProgressBlocks blocks, nudges the reporter meanwhile, and gives up the
// file when the pool stops.
class TPublishingMD5 : public TIdHashMessageDigest5 {
 public:
  TPublishingMD5(const std::atomic<bool>& stopping, TResultRing& ring)
      : Stopping(stopping), Ring(ring) {}

  void TransformBlock() override {
    TIdHashMessageDigest5::TransformBlock();
    if (++Blocks % ProgressBlocks != 0) return;
    Slot->Position.store(Stream->Position(), std::memory_order_relaxed);
    Ring.Nudge(false);
    if (Stopping.load(std::memory_order_relaxed)) throw EHashingStopped("The hashing was stopped");
  }

  TFileSlot* Slot = nullptr;
  TStream* Stream = nullptr;
  const std::atomic<bool>& Stopping;
  TResultRing& Ring;

 private:
  std::uint32_t Blocks = 0;
};

}  // namespace

std::optional<std::wstring> DigestFileHex(TIdHash& hasher, TStream& stream, std::int64_t size) {
  try {
    const std::wstring hex =
        size < 0 ? hasher.DigestToHex(hasher.DigestToEnd(stream)) : hasher.DigestStreamHex(stream);
    // A read-ahead that failed beyond what the digest took still leaves the
    // data unknown.
    if (stream.ReadErrorCode() != 0) return std::nullopt;
    return LowerHexDigits(hex);
  } catch (const EReadError&) {
    return std::nullopt;
  }
}

// A file in a worker's lanes: the lanes read it straight from the stream's
// read-ahead window, and its end is published in its slot. They read exactly
// the size found when it was opened, as the one-file digest does, even from a
// file that has grown since.
class THashPool::TLaneFile final : public TLaneMessage {
 public:
  bool InLanes() const { return Stream != nullptr; }
  std::size_t FileIndex() const { return Index; }

  // Takes the opened file index into the lanes.
  void Start(THashPool& pool, std::size_t index, TFileSlot& slot,
             std::unique_ptr<TReadCacheStream> stream) {
    Pool = &pool;
    Index = index;
    Slot = &slot;
    Stream = std::move(stream);
    Pool->InLanes.fetch_add(1, std::memory_order_relaxed);
  }

  std::span<const std::uint8_t> ReadOn(std::uint64_t most) override {
    // The rest of the window at most: the stream hands out no more at once.
    const auto wanted = static_cast<std::int32_t>(
        std::min<std::uint64_t>(most, static_cast<std::uint64_t>(TCachedStream::DefaultCacheSize)));
    return Stream->ReadView(wanted);
  }

  void Compressed(std::uint64_t bytes) override {
    Slot->Position.store(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
    Pool->Ring.Nudge(false);
  }

  void Hashed(TDigest digest) override {
    KeepText(Slot->DigestHex, LowerHex(digest));
    Slot->Position.store(Slot->Size, std::memory_order_relaxed);
    Pool->Ring.Publish(Index, fsHashed);
    Leave();
  }

  void Failed() override {
    Slot->Position.store(Stream->Position(), std::memory_order_relaxed);
    Slot->ErrorCode = Stream->ReadErrorCode();
    Pool->Ring.Publish(Index, fsReadFailed);
    Leave();
  }

 private:
  // Once published, the slot may belong to another file: only the stream is
  // left to close.
  void Leave() {
    Pool->CloseClaimed(Stream);
    Pool->InLanes.fetch_sub(1, std::memory_order_relaxed);
  }

  THashPool* Pool = nullptr;
  std::size_t Index = 0;
  TFileSlot* Slot = nullptr;
  std::unique_ptr<TReadCacheStream> Stream;
};

// A worker's claimed files, claimed one at a time, or, when the pool reads
// in batches, up to BatchFiles at a time, whose small ones are read whole at
// once into windows of the worker's spares before the first is taken.
class THashPool::TClaimedFiles {
 public:
  TClaimedFiles(THashPool& pool, TSpareWindows& spares) : Pool(pool), Spares(spares) {
    if (pool.Reads == frBatched) Reader = platform::OpenWholeFileReader(BatchFiles);
    if (Reader) {
      for (std::uint8_t*& window : Windows) window = Spares.Take();
    }
  }
  ~TClaimedFiles() {
    if (!Reader) return;
    for (std::uint8_t* window : Windows) Spares.GiveBack(window);
  }
  TClaimedFiles(const TClaimedFiles&) = delete;
  TClaimedFiles& operator=(const TClaimedFiles&) = delete;

  // The next file claimed, valid until the next call; nullptr once every
  // file has been claimed.
  const TClaimed* Next() {
    if (Taken == Claimed.size()) {
      Claimed.clear();
      Taken = 0;
      ClaimBatch();
      if (Claimed.empty()) return nullptr;
    }
    return &Claimed[Taken++];
  }

 private:
  // No worker claims more than its share of the files left, so that none
  // holds the last ones back while the others have nothing to do.
  std::size_t BatchShare() const {
    return std::clamp<std::size_t>(Pool.ShareOfFilesLeft(0), 1, BatchFiles);
  }

  void ClaimBatch() {
    const std::size_t wanted = Reader ? BatchShare() : 1;
    while (Claimed.size() < wanted) {
      const std::optional<std::size_t> index = Pool.Ring.Claim();
      if (!index) break;
      Claimed.push_back(TClaimed{*index, Pool.PathAt(*index), std::nullopt});
      // A long file to hash first goes to a worker of its own at once.
      if (Pool.Ring.IsFirst(*index)) break;
    }
    if (!Reader) return;
    std::array<platform::TWholeFile, BatchFiles> files;
    std::array<std::size_t, BatchFiles> ofClaimed{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < Claimed.size(); ++i) {
      const TClaimed& claimed = Claimed[i];
      if (claimed.Input.ToEnd || claimed.Input.Kind == fkSpecial ||
          Pool.Ring.IsFirst(claimed.Index)) {
        continue;
      }
      files[count] = platform::TWholeFile{&claimed.Input.Path, Windows[count], WindowBytes,
                                          claimed.Input.FoundSize};
      ofClaimed[count++] = i;
    }
    if (count == 0) return;
    // The reads may take a while on a slow disk.
    Pool.Ring.Nudge(false);
    Reader->ReadWhole(std::span(files.data(), count));
    for (std::size_t i = 0; i < count; ++i) {
      if (files[i].Length < 0) continue;
      Claimed[ofClaimed[i]].Whole =
          std::span<const std::uint8_t>(files[i].Buffer, static_cast<std::size_t>(files[i].Length));
    }
  }

  static constexpr auto WindowBytes = static_cast<std::size_t>(TCachedStream::DefaultCacheSize);

  THashPool& Pool;
  TSpareWindows& Spares;
  std::unique_ptr<platform::TWholeFileReader> Reader;
  std::array<std::uint8_t*, BatchFiles> Windows{};
  std::vector<TClaimed> Claimed;
  std::size_t Taken = 0;
};

THashPool::THashPool(TPathSource pathAt, std::size_t count, int workers, TTickSource tickSource,
                     TSimdLevel level, std::size_t maxInFlight, TInputOpener open,
                     TLineMaker readingLine, std::vector<std::size_t> first, TFileReads reads)
    : PathAt(std::move(pathAt)),
      Open(open ? std::move(open) : TInputOpener(&OpenInput)),
      ReadingLine(std::move(readingLine)),
      Reads(reads),
      Level(level),
      TickSource(tickSource != nullptr ? tickSource : &platform::TickCount),
      Ring(count, maxInFlight, std::move(first)),
      WorkerCount(std::max(workers, 1)) {
  // Reserved first, so that nothing but a thread's start can fail once one
  // runs.
  Workers.reserve(static_cast<std::size_t>(WorkerCount.load()));
  try {
    for (int i = 0; i < workers; ++i) Workers.emplace_back(&THashPool::Work, this);
  } catch (const std::system_error&) {
    if (Workers.empty()) throw;
  }
  WorkerCount.store(std::max(static_cast<int>(Workers.size()), 1), std::memory_order_relaxed);
}

THashPool::~THashPool() {
  Stop();
  for (std::thread& worker : Workers) worker.join();
}

void THashPool::Stop() {
  Cancelled.store(true, std::memory_order_relaxed);
  Ring.Stop();
  Budget.Stop();
}

const TFileSlot& THashPool::Wait(std::size_t index, bool untilDone, std::uint32_t timeoutMs) {
  const TFileSlot& slot = Ring.Await(index, untilDone, timeoutMs);
  if (Failed.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(FailureLock);
    std::rethrow_exception(Failure);
  }
  return slot;
}

void THashPool::Work() {
  // An exception that left a thread's body would end the process without a
  // report. A file's own failures are published in its slot; what reaches
  // this point (no memory) ends the run, reported by the reporter's thread.
  try {
    WorkWithSpares();
    // Nothing more will come from this worker.
    Ring.Nudge(true);
  } catch (...) {
    Fail(std::current_exception());
  }
}

void THashPool::Fail(std::exception_ptr error) {
  {
    std::lock_guard<std::mutex> guard(FailureLock);
    if (!Failure) Failure = std::move(error);
  }
  Failed.store(true, std::memory_order_release);
  Stop();
}

void THashPool::WorkWithSpares() {
  // The streams of this worker take one another's buffers.
  TSpareWindows spares;
  TSpareWindows::TUse useSpares(spares);
  TClaimedFiles claimed(*this, spares);
  if (LaneWidth(Level) > 1) {
    WorkInLanes(claimed);
  } else {
    WorkOneAtATime(claimed);
  }
}

bool THashPool::WaitForClose(std::uint64_t closesSeen) {
  Ring.Nudge(true);
  return Budget.WaitForClose(closesSeen);
}

THashPool::TOpenAttempt THashPool::OpenClaimed(const TClaimed& claimed, TFileSlot& slot,
                                               std::unique_ptr<TReadCacheStream>& stream,
                                               std::uint64_t& closesSeen) {
  const std::size_t index = claimed.Index;
  closesSeen = Budget.Closes();
  if (!Budget.TakePlace()) return oaLater;
  slot.Position.store(0, std::memory_order_relaxed);
  slot.Size = 0;
  slot.ErrorCode = 0;
  slot.DigestHex.clear();
  slot.ReadingText.clear();
  const TInputName& input = claimed.Input;
  // A pipe's open waits for its writer, for as long as that takes.
  if (input.ToEnd || input.Kind == fkSpecial) Ring.Nudge(true);
  // The bytes of a file read whole fit the first window of the read-ahead
  // stream, which copies them all before the window they stand in is read
  // into again.
  std::unique_ptr<TStream> file = claimed.Whole ? std::make_unique<TByteViewStream>(*claimed.Whole)
                                                : Open(input, &slot.ErrorCode, &Cancelled);
  KeepText(slot.Path, input.Path);
  if (!file) {
    // A file that found no descriptor while the pool's own files held them
    // waits for one of them to close.
    if (!platform::IsTooManyOpenFiles(slot.ErrorCode)) {
      Budget.GiveBackPlace();
    } else if (Budget.Refused(closesSeen)) {
      return oaLater;
    }
    Ring.Publish(index, fsOpenFailed);
    return oaFailed;
  }
  stream = std::make_unique<TReadCacheStream>(file.release(), true);
  slot.Size = stream->Size();
  if (ReadingLine) KeepText(slot.ReadingText, ReadingLine(slot.Path));
  slot.StartTick = TickSource();
  Ring.Publish(index, fsOpened);
  return oaOpened;
}

void THashPool::CloseClaimed(std::unique_ptr<TReadCacheStream>& stream) {
  stream.reset();
  Budget.GiveBackPlace();
}

void THashPool::HashWhole(TIdHash& hasher, std::size_t index, TFileSlot& slot, TStream& stream) {
  std::optional<std::wstring> digest;
  try {
    digest = DigestFileHex(hasher, stream, slot.Size);
  } catch (const EHashingStopped&) {
    // Nobody waits for the file any more; it is published as failed all the same.
  }
  slot.Position.store(stream.Position(), std::memory_order_relaxed);
  if (digest) KeepText(slot.DigestHex, *digest);
  slot.ErrorCode = stream.ReadErrorCode();
  Ring.Publish(index, digest ? fsHashed : fsReadFailed);
}

void THashPool::WorkOneAtATime(TClaimedFiles& claimedFiles) {
  TPublishingMD5 hasher(Cancelled, Ring);
  for (;;) {
    // Each index goes to one worker; its slot is free once the reporter has
    // given up the file MaxInFlight before it.
    if (Cancelled.load(std::memory_order_relaxed)) return;
    const TClaimed* claimed = claimedFiles.Next();
    if (claimed == nullptr) return;
    const std::size_t index = claimed->Index;
    if (!Ring.HasRoom(index) && !Ring.WaitForRoom(index)) return;
    TFileSlot& slot = Ring.SlotOf(index);
    std::unique_ptr<TReadCacheStream> stream;
    std::uint64_t closesSeen = 0;
    TOpenAttempt attempt = oaLater;
    while ((attempt = OpenClaimed(*claimed, slot, stream, closesSeen)) == oaLater) {
      if (!WaitForClose(closesSeen)) return;
    }
    if (attempt == oaFailed) continue;
    hasher.Slot = &slot;
    hasher.Stream = stream.get();
    HashWhole(hasher, index, slot, *stream);
    CloseClaimed(stream);
  }
}

std::size_t THashPool::ShareOfFilesLeft(std::size_t inLanes) const {
  const auto workers = static_cast<std::size_t>(WorkerCount.load(std::memory_order_relaxed));
  return (Ring.UnclaimedFiles() + inLanes + workers - 1) / workers;
}

bool THashPool::WantsAnotherFile(std::size_t active) const {
  return active == 0 || active < ShareOfFilesLeft(InLanes.load(std::memory_order_relaxed));
}

void THashPool::WorkInLanes(TClaimedFiles& claimedFiles) {
  TPublishingMD5 hasher(Cancelled, Ring);
  TMd5LaneLoop loop(Level);
  // A file leaves its record free when it leaves the lanes.
  std::array<TLaneFile, MaxLaneWidth> files;
  // A file claimed that has no slot yet.
  const TClaimed* pending = nullptr;
  bool claimedAll = false;

  // True while the file the reporter waits for is in these lanes. Each file
  // taken in costs an open and a close, which take longer than a step of the
  // lanes: while the lanes take new files, a file of 150 KB among small ones
  // took 80 ms, and the reporter and then every worker waited for it.
  // Without new files the lanes soon hold it alone, and it ends at the speed
  // of one file.
  const auto holdsAwaited = [this, &files] {
    const std::size_t awaited = Ring.AwaitedFile();
    return std::any_of(files.begin(), files.end(), [awaited](const TLaneFile& file) {
      return file.InLanes() && file.FileIndex() == awaited;
    });
  };

  for (;;) {
    if (Cancelled.load(std::memory_order_relaxed)) return;
    // A file already claimed is taken as soon as it has room, whatever the
    // share: the reporter will wait for it, though not before the one it
    // waits for now.
    while (!claimedAll && loop.Count() < loop.Width() &&
           (pending || WantsAnotherFile(loop.Count())) && !holdsAwaited()) {
      if (pending == nullptr) {
        pending = claimedFiles.Next();
        if (pending == nullptr) {
          claimedAll = true;
          break;
        }
      }
      if (!Ring.HasRoom(pending->Index)) {
        // The reporter may wait for a file in these lanes: hash on, and look
        // for room again after the next blocks.
        if (loop.Count() > 0) break;
        if (!Ring.WaitForRoom(pending->Index)) return;
      }
      const std::size_t index = pending->Index;
      TFileSlot& slot = Ring.SlotOf(index);
      std::unique_ptr<TReadCacheStream> stream;
      std::uint64_t closesSeen = 0;
      const TOpenAttempt attempt = OpenClaimed(*pending, slot, stream, closesSeen);
      if (attempt == oaLater) {
        // The files in these lanes will close: hash on, and try again after
        // the next blocks. With none here, another worker's must close.
        if (loop.Count() > 0) break;
        if (!WaitForClose(closesSeen)) return;
        continue;
      }
      pending = nullptr;
      if (attempt == oaFailed) continue;
      // Data of unknown length (a file that reported none among it), an
      // empty file, a file that would stay alone in the lanes (one lane is
      // slower than the one-file digest) and a long file to hash first go
      // the one-file way in their turn.
      if (slot.Size <= 0 || (loop.Count() == 0 && !WantsAnotherFile(1)) || Ring.IsFirst(index)) {
        hasher.Slot = &slot;
        hasher.Stream = stream.get();
        HashWhole(hasher, index, slot, *stream);
        CloseClaimed(stream);
        if (Cancelled.load(std::memory_order_relaxed)) return;
        continue;
      }
      TLaneFile& file = *std::find_if(files.begin(), files.end(),
                                      [](const TLaneFile& f) { return !f.InLanes(); });
      file.Start(*this, index, slot, std::move(stream));
      loop.Add(file, static_cast<std::uint64_t>(slot.Size));
    }
    if (loop.Count() == 0) {
      if (claimedAll) return;
      continue;
    }
    loop.Step();
  }
}

}  // namespace hsum
