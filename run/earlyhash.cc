// earlyhash.cc - the workers that hash a search's files while it searches.
#include "run/earlyhash.h"

#include <algorithm>

#include "platform/platform.h"
#include "run/filestream.h"
#include "streams/strmcache.h"

namespace hsum {
namespace {

void SetDigest(TEarlyResult& result, const TDigest& digest, std::int64_t size) {
  std::copy_n(digest.begin(), std::min(digest.size(), result.Digest.size()), result.Digest.begin());
  result.Size = size;
}

}  // namespace

TEarlyHash::TEarlyHash(int workers, TInputOpener open, std::size_t mostKept,
                       std::size_t mostWaiting, TSimdLevel level)
    : Open(open ? std::move(open) : TInputOpener(&OpenInput)),
      Level(level),
      MostKept(mostKept),
      MostWaiting(std::max<std::size_t>(mostWaiting, 1)) {
  for (int i = 0; i < workers; ++i) Workers.emplace_back(&TEarlyHash::Work, this);
}

TEarlyHash::~TEarlyHash() { Finish(); }

void TEarlyHash::Offer(std::uint64_t key, std::wstring path) {
  if (Keys.size() >= MostKept) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(Lock);
    // A full queue means the workers are behind the search: the run hashes
    // this one in its turn.
    if (Stopping || Queue.size() >= MostWaiting) return;
    Keys.push_back(key);
    Results.emplace_back();
    Queue.push_back({&Results.back(), std::move(path)});
    Waiting.store(Queue.size());
    // A worker that finds files waiting takes as many as its lanes hold; a
    // busy one needs no wake-up.
    wake = Idle > 0;
  }
  if (wake) Offered.notify_one();
}

void TEarlyHash::Finish() {
  {
    std::lock_guard<std::mutex> guard(Lock);
    Stopping = true;
    Queue.clear();
    Waiting.store(0);
  }
  Offered.notify_all();
  for (std::thread& worker : Workers) worker.join();
  Workers.clear();
}

const TEarlyResult* TEarlyHash::Find(std::uint64_t key) const {
  const auto found = std::lower_bound(Keys.begin(), Keys.end(), key);
  if (found == Keys.end() || *found != key) return nullptr;
  const TEarlyResult& result = Results[static_cast<std::size_t>(found - Keys.begin())];
  return result.Outcome == eoNotHashed ? nullptr : &result;
}

void TEarlyHash::Work() {
  try {
    WorkInLanes();
  } catch (const std::exception&) {
    // No memory for a window, or anything else out of the ordinary: the files
    // this worker held stay unhashed, and the run meets it in their turn.
  }
}

void TEarlyHash::WorkInLanes() {
  // The streams of this worker take one another's buffers; they go before
  // the buffers do.
  TSpareWindows spares;
  TSpareWindows::TUse useSpares(spares);
  TIdHashMessageDigest5 hasher;
  TMd5LaneLoop loop(Level);
  std::array<TLaneFile, MaxLaneWidth> lanes;
  std::vector<TWaiting> files;
  for (;;) {
    // A lane that is free takes a file that waits; with every lane empty, the
    // worker sleeps until one does.
    if (loop.Count() < loop.Width() && (loop.Count() == 0 || Waiting.load() > 0)) {
      std::unique_lock<std::mutex> guard(Lock);
      if (loop.Count() == 0) {
        ++Idle;
        Offered.wait(guard, [this] { return Stopping || !Queue.empty(); });
        --Idle;
        if (Queue.empty()) return;
      }
      while (!Queue.empty() && files.size() < loop.Width() - loop.Count()) {
        files.push_back(std::move(Queue.front()));
        Queue.pop_front();
      }
      Waiting.store(Queue.size());
    }
    for (TWaiting& file : files) Start(hasher, loop, lanes, file);
    files.clear();
    loop.Step();
  }
}

void TEarlyHash::Start(TIdHash& hasher, TMd5LaneLoop& loop,
                       std::array<TLaneFile, MaxLaneWidth>& lanes, TWaiting& file) const {
  TEarlyResult& result = *file.Result;
  std::uint32_t errorCode = 0;
  std::unique_ptr<TStream> opened = Open(TInputName(std::move(file.Path), false), &errorCode);
  if (!opened) {
    // Out of descriptors is this process's state, not the file's.
    if (platform::IsTooManyOpenFiles(errorCode)) return;
    result.ErrorCode = errorCode;
    result.Outcome = eoOpenFailed;
    return;
  }
  auto stream = std::make_unique<TReadCacheStream>(opened.release(), true);
  const std::int64_t size = stream->Size();
  // A file that may be a pseudo-file asked for its size at every read goes
  // the one-file way, as the run's workers take it.
  if (size <= 0 || loop.Width() < 2) {
    const std::optional<TDigest> digest = DigestFile(hasher, *stream, size);
    result.ErrorCode = stream->ReadErrorCode();
    if (digest) SetDigest(result, *digest, size);
    result.Outcome = digest ? eoHashed : eoReadFailed;
    return;
  }
  TLaneFile& lane =
      *std::find_if(lanes.begin(), lanes.end(), [](const TLaneFile& f) { return !f.InLanes(); });
  lane.Start(result, std::move(stream));
  loop.Add(lane, static_cast<std::uint64_t>(size));
}

void TEarlyHash::TLaneFile::Start(TEarlyResult& result, std::unique_ptr<TReadCacheStream> stream) {
  Result = &result;
  Stream = std::move(stream);
  Result->Size = Stream->Size();
}

std::span<const std::uint8_t> TEarlyHash::TLaneFile::ReadOn(std::uint64_t most) {
  // The rest of the window at most: the stream hands out no more at once.
  const auto wanted = static_cast<std::int32_t>(
      std::min<std::uint64_t>(most, static_cast<std::uint64_t>(TCachedStream::DefaultCacheSize)));
  return Stream->ReadView(wanted);
}

void TEarlyHash::TLaneFile::Hashed(TDigest digest) {
  SetDigest(*Result, digest, Result->Size);
  Result->Outcome = eoHashed;
  Stream.reset();
}

void TEarlyHash::TLaneFile::Failed() {
  Result->ErrorCode = Stream->ReadErrorCode();
  Result->Outcome = eoReadFailed;
  Stream.reset();
}

}  // namespace hsum
