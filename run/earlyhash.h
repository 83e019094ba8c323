// earlyhash.h - hashes the files that a search finds while it goes on
// searching, and keeps each one's outcome in a few bytes until the sort has
// given the run's order.
//
// The search of a large tree takes as long as reading it from the cache; the
// other cores would idle through it. The files found are handed to worker
// threads at once, in the order found; what they find is looked up by the
// reporter when the file's turn comes. Only the search's thread offers files
// and only the reporter looks results up, after Finish: the workers open,
// read and hash, nothing else.
#ifndef HSUM_RUN_EARLYHASH_H_
#define HSUM_RUN_EARLYHASH_H_

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "digest/md5lanes.h"
#include "run/hashpool.h"
#include "run/simdlevel.h"
#include "streams/strmcache.h"

namespace hsum {

// What became of a file hashed early.
enum TEarlyOutcome : std::uint8_t { eoNotHashed, eoHashed, eoOpenFailed, eoReadFailed };

// One file's result: its digest once hashed, the bytes hashed, and for a
// failure the system's code (0 as the run reports it: not a regular file, or a
// file that ended before its size).
struct TEarlyResult {
  std::array<std::uint8_t, 16> Digest{};
  std::int64_t Size = 0;
  std::uint32_t ErrorCode = 0;
  TEarlyOutcome Outcome = eoNotHashed;
};

class TEarlyHash {
 public:
  // Starts that many worker threads, which hash the files offered, opened with open
  // (nullptr: as a folder's files are opened, never read to their end). At
  // most mostKept results are kept and at most mostWaiting files wait for a
  // worker; a file offered beyond either is left for the run.
  // Above slScalar, a worker hashes up to LaneWidth(level) files at once.
  explicit TEarlyHash(int workers, TInputOpener open = nullptr,
                      std::size_t mostKept = DefaultMostKept,
                      std::size_t mostWaiting = DefaultMostWaiting,
                      TSimdLevel level = ProcessSimdLevel());
  // Finishes.
  ~TEarlyHash();
  TEarlyHash(const TEarlyHash&) = delete;
  TEarlyHash& operator=(const TEarlyHash&) = delete;

  // Hands the file at path to the workers without waiting, under key, which
  // must be larger than every key offered before it. Does nothing after
  // Finish.
  void Offer(std::uint64_t key, std::wstring path);

  // Stops the workers: files that no worker has begun are left for the run,
  // and those being hashed are waited for.
  void Finish();

  // After Finish: the result of the file offered under key, or nullptr when
  // it was not hashed early.
  const TEarlyResult* Find(std::uint64_t key) const;

  // The files taken for the workers, hashed or not.
  std::size_t Kept() const { return Keys.size(); }

  // A result costs 40 bytes, so that the default holds about 2.6 MB. The
  // search finds small files faster than the workers hash them: files wait,
  // a path each, and the workers hash on while the paths are sorted.
  static constexpr std::size_t DefaultMostKept = 1 << 16;
  static constexpr std::size_t DefaultMostWaiting = 8192;

 private:
  struct TWaiting {
    TEarlyResult* Result = nullptr;
    std::wstring Path;
  };
  // A file in a worker's lanes, which fills in its result when it leaves.
  class TLaneFile final : public TLaneMessage {
   public:
    bool InLanes() const { return Stream != nullptr; }
    void Start(TEarlyResult& result, std::unique_ptr<TReadCacheStream> stream);
    std::span<const std::uint8_t> ReadOn(std::uint64_t most) override;
    void Compressed(std::uint64_t) override {}
    void Hashed(TDigest digest) override;
    void Failed() override;

   private:
    TEarlyResult* Result = nullptr;
    std::unique_ptr<TReadCacheStream> Stream;
  };
  // A worker's body: what ends it early leaves its files for the run.
  void Work();
  void WorkInLanes();
  // Opens the file and hashes it whole, or takes it into a free lane; leaves
  // it eoNotHashed when no descriptor is free, which says nothing of it.
  void Start(TIdHash& hasher, TMd5LaneLoop& loop, std::array<TLaneFile, MaxLaneWidth>& lanes,
             TWaiting& file) const;

  const TInputOpener Open;
  const TSimdLevel Level;
  const std::size_t MostKept;
  const std::size_t MostWaiting;
  // The keys offered in order, and beside each its result, which a worker
  // fills in: a deque, so that a result stays where it is while more are
  // added.
  std::vector<std::uint64_t> Keys;
  std::deque<TEarlyResult> Results;
  std::mutex Lock;
  std::condition_variable Offered;
  // Guarded by Lock.
  std::deque<TWaiting> Queue;
  bool Stopping = false;
  // Workers asleep until a file waits.
  int Idle = 0;
  // The files in Queue, for workers to look at without the lock.
  std::atomic<std::size_t> Waiting{0};
  std::vector<std::thread> Workers;
};

}  // namespace hsum

#endif  // HSUM_RUN_EARLYHASH_H_
