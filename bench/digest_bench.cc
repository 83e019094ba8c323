// digest_bench.cc - throughput of the MD5 (and MD4) digests, alone and behind the streams.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "digest/idhash.h"
#include "digest/md5block.h"
#include "digest/md5lanes.h"
#include "run/progress.h"
#include "run/runstate.h"
#include "streams/memstream.h"
#include "streams/strmcache.h"

namespace hsum {
namespace {

constexpr std::int64_t StreamBytes = std::int64_t{64} << 20;
// Enough blocks per iteration that the loop's own cost does not show.
constexpr int BlocksPerIteration = 1024;
constexpr auto BlockBytes = static_cast<std::int64_t>(Md5BlockSize);

// The same random bytes for every stream benchmark, made once.
const std::vector<std::uint8_t>& StreamData() {
  static const std::vector<std::uint8_t> data = [] {
    std::mt19937_64 generator(20240601);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(StreamBytes));
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
      std::uint64_t word = generator();
      for (std::size_t j = 0; j < 8; ++j, word >>= 8)
        bytes[i + j] = static_cast<std::uint8_t>(word);
    }
    return bytes;
  }();
  return data;
}

// Gives the benchmark the block buffer and the state, which are protected.
template <class TDigestClass>
class TExposed : public TDigestClass {
 public:
  void FillBlock(std::uint32_t seed) {
    std::mt19937 generator(seed);
    for (auto& b : this->BlockBuffer) b = static_cast<std::uint8_t>(generator());
  }
  const std::uint32_t* State() const { return this->StateWords.data(); }
};

// The compression alone: the chaining state runs through block after block of
// the same buffer, as it would through a file already in memory.
template <class TDigestClass>
void BM_TransformBlock(benchmark::State& state) {
  TExposed<TDigestClass> digest;
  digest.FillBlock(1);
  for (auto _ : state) {
    for (int i = 0; i < BlocksPerIteration; ++i) digest.TransformBlock();
    benchmark::DoNotOptimize(digest.State());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * BlocksPerIteration * BlockBytes);
}

void BM_Md5TransformBlock(benchmark::State& state) {
  BM_TransformBlock<TIdHashMessageDigest5>(state);
}
BENCHMARK(BM_Md5TransformBlock);

void BM_Md4TransformBlock(benchmark::State& state) {
  BM_TransformBlock<TIdHashMessageDigest4>(state);
}
BENCHMARK(BM_Md4TransformBlock);

// The whole digest over a stream in memory: reads of a block, the virtual
// compression per block and the padding.
template <class TDigestClass>
void BM_DigestStream(benchmark::State& state) {
  TMemoryStream stream(StreamData());
  TDigestClass digest;
  for (auto _ : state) {
    stream.SetPosition(0);
    benchmark::DoNotOptimize(digest.DigestStream(stream));
  }
  state.SetBytesProcessed(state.iterations() * StreamBytes);
}

void BM_Md5DigestStream(benchmark::State& state) { BM_DigestStream<TIdHashMessageDigest5>(state); }
BENCHMARK(BM_Md5DigestStream)->Unit(benchmark::kMillisecond);

void BM_Md4DigestStream(benchmark::State& state) { BM_DigestStream<TIdHashMessageDigest4>(state); }
BENCHMARK(BM_Md4DigestStream)->Unit(benchmark::kMillisecond);

// As the program reads a file: the digest's small reads served from the
// read-ahead window, which is refilled from the source.
void BM_Md5DigestStreamCached(benchmark::State& state) {
  TReadCacheStream stream(new TMemoryStream(StreamData()), true);
  TIdHashMessageDigest5 digest;
  for (auto _ : state) {
    stream.SetPosition(0);
    benchmark::DoNotOptimize(digest.DigestStream(stream));
  }
  state.SetBytesProcessed(state.iterations() * StreamBytes);
}
BENCHMARK(BM_Md5DigestStreamCached)->Unit(benchmark::kMillisecond);

// Every level this processor has, with lane counts from one up to its width:
// the scalar code for one lane, each number of vector groups full, and one
// lane more than a group.
void LevelsAndLaneCounts(benchmark::internal::Benchmark* benchmark) {
  for (const TSimdLevel level : {slScalar, slAvx2, slAvx512}) {
    if (level > BestSimdLevel()) continue;
    for (const std::int64_t lanes : {1, 2, 3, 8, 9, 16, 17, 24, 32}) {
      if (static_cast<std::size_t>(lanes) <= LaneWidth(level)) benchmark->Args({level, lanes});
    }
  }
}

// One block into each of the lanes, call after call, as a file's blocks go
// through a lane: bytes are all lanes' bytes together.
void BM_Md5CompressLanes(benchmark::State& state) {
  const auto level = static_cast<TSimdLevel>(state.range(0));
  const auto lanes = static_cast<std::size_t>(state.range(1));
  const std::uint8_t* data = StreamData().data();
  TMd5LaneStates states;
  std::vector<const std::uint8_t*> blocks;
  for (std::size_t i = 0; i < lanes; ++i) blocks.push_back(data + Md5BlockSize * i);
  for (auto _ : state) {
    for (int i = 0; i < BlocksPerIteration; ++i) {
      CompressLanes(level, states, blocks.data(), lanes);
    }
    benchmark::DoNotOptimize(states.Words.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * BlocksPerIteration * BlockBytes *
                          static_cast<std::int64_t>(lanes));
  state.SetLabel(std::string(SimdLevelName(level)));
}
BENCHMARK(BM_Md5CompressLanes)->Apply(LevelsAndLaneCounts)->ArgNames({"level", "lanes"});

// As BM_Md5CompressLanes with the paired lanes taking two blocks a call, at
// counts that have them, paired whether or not this processor gains by it:
// bytes are all the blocks compressed, so that the figure compares with
// BM_Md5CompressLanes at the same count.
void BM_Md5CompressPairedLanes(benchmark::State& state) {
  const auto level = static_cast<TSimdLevel>(state.range(0));
  const auto lanes = static_cast<std::size_t>(state.range(1));
  const std::size_t paired = PairedLanes(level, lanes, lpAlways);
  const std::uint8_t* data = StreamData().data();
  TMd5LaneStates states;
  std::vector<const std::uint8_t*> blocks;
  std::vector<const std::uint8_t*> following;
  for (std::size_t i = 0; i < lanes; ++i) {
    blocks.push_back(data + 2 * Md5BlockSize * i);
    following.push_back(data + 2 * Md5BlockSize * i + Md5BlockSize);
  }
  for (auto _ : state) {
    for (int i = 0; i < BlocksPerIteration; ++i) {
      CompressLanes(level, states, blocks.data(), following.data(), lanes, lpAlways);
    }
    benchmark::DoNotOptimize(states.Words.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * BlocksPerIteration * BlockBytes *
                          static_cast<std::int64_t>(lanes + paired));
  state.SetLabel(std::string(SimdLevelName(level)) + ", " + std::to_string(paired) + " paired, " +
                 std::to_string(PairedLanes(level, lanes)) + " as measured here");
}
BENCHMARK(BM_Md5CompressPairedLanes)
    ->Args({slAvx512, 2})
    ->Args({slAvx512, 3})
    ->Args({slAvx512, 4})
    ->Args({slAvx512, 7})
    ->ArgNames({"level", "lanes"});

// The measurement that decides the pairing once a process, and what it found:
// nanoseconds a call of each kernel.
void BM_Md5MeasurePairingTimes(benchmark::State& state) {
  TPairingTimes times;
  for (auto _ : state) times = MeasurePairingTimes();
  state.counters["vector_ns"] = times.Vector;
  state.counters["one_pair_ns"] = times.OnePair;
  state.counters["two_pairs_ns"] = times.TwoPairs;
  state.counters["pairs_at_4"] = static_cast<double>(PairsThatPay(times, 4));
}
BENCHMARK(BM_Md5MeasurePairingTimes)->Unit(benchmark::kMicrosecond);

// Whole digests of many messages of one size through the lanes, padding and
// refills included: 64 MiB in all, read from memory rather than the caches,
// as a file's new data would be.
void BM_Md5DigestMessagesInLanes(benchmark::State& state) {
  const auto level = static_cast<TSimdLevel>(state.range(0));
  const auto size = static_cast<std::size_t>(state.range(1));
  std::vector<std::span<const std::uint8_t>> messages;
  for (std::size_t at = 0; at + size <= StreamData().size(); at += size) {
    messages.emplace_back(StreamData().data() + at, size);
  }
  for (auto _ : state) benchmark::DoNotOptimize(DigestMessages(level, messages));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(messages.size() * size));
  state.SetLabel(std::string(SimdLevelName(level)));
}

void LevelsAndMessageSizes(benchmark::internal::Benchmark* benchmark) {
  for (const TSimdLevel level : {slScalar, slAvx2, slAvx512}) {
    if (level > BestSimdLevel()) continue;
    for (const std::int64_t size : {100, 4096, 1 << 20}) benchmark->Args({level, size});
  }
}
BENCHMARK(BM_Md5DigestMessagesInLanes)
    ->Apply(LevelsAndMessageSizes)
    ->ArgNames({"level", "bytes"})
    ->Unit(benchmark::kMillisecond);

// The few messages of 4 MiB that a worker's lanes end a run with, through the
// loop as the program runs it, with the lanes paired as measured here and
// paired wherever they can be: what the measurement saves or gains.
void BM_Md5DigestFewMessagesInLanes(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto pairing = static_cast<TLanePairing>(state.range(1));
  constexpr std::size_t size = std::size_t{4} << 20;
  std::vector<std::span<const std::uint8_t>> messages;
  for (std::size_t i = 0; i < count; ++i) {
    messages.emplace_back(StreamData().data() + (i * size) % StreamData().size(), size);
  }
  for (auto _ : state) benchmark::DoNotOptimize(DigestMessages(slAvx512, messages, pairing));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(count * size));
  state.SetLabel(std::to_string(PairedLanes(slAvx512, count, pairing)) + " paired");
}
BENCHMARK(BM_Md5DigestFewMessagesInLanes)
    ->ArgsProduct({{1, 2, 4, 7}, {lpMeasured, lpAlways}})
    ->ArgNames({"messages", "pairing"})
    ->Unit(benchmark::kMillisecond);

class TNullConsole : public TConsole {
 public:
  void Write(std::wstring_view) override {}
  void Flush() override {}
  bool IsTerminal() const override { return false; }
  void WriteError(std::wstring_view) override {}
};

// What the driver has set up when it hands a file to its digest object: the
// cache stream over the file as CurrentStream, its size, and the progress
// timer started.
struct TFileBeingHashed {
  TFileBeingHashed() {
    Run.CurrentStream = File.get();
    Run.CurrentFileSize = File->Size();
    Run.ProgressTimer.Start(250);
    Run.FileTimer.Start(0);
  }
  TStream& Stream() { return *File; }

  std::unique_ptr<TStream> File =
      std::make_unique<TReadCacheStream>(new TMemoryStream(StreamData()), true);
  TNullConsole Console;
  RunState Run{Console};
};

// The driver's digest object: the same, plus the progress check after every
// block (one tick read and a comparison; the line itself is shown at most
// every 250 ms).
void BM_ProgressMd5DigestStreamCached(benchmark::State& state) {
  TFileBeingHashed file;
  TProgressMD5 digest(file.Run);
  for (auto _ : state) {
    file.Stream().SetPosition(0);
    benchmark::DoNotOptimize(digest.DigestStream(file.Stream()));
  }
  state.SetBytesProcessed(state.iterations() * StreamBytes);
}
BENCHMARK(BM_ProgressMd5DigestStreamCached)->Unit(benchmark::kMillisecond);

// Seconds that one digest of the whole stream takes.
double SecondsToDigest(TIdHash& digest, TStream& stream) {
  stream.SetPosition(0);
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(digest.DigestStream(stream));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The cost of the progress check as one figure: every iteration hashes the
// same stream once with and once without the check, in turns, so that a
// change in the machine's speed hits both alike. "with/without" is the ratio
// of the summed times.
void BM_ProgressCheckCost(benchmark::State& state) {
  TFileBeingHashed file;
  TProgressMD5 withCheck(file.Run);
  TIdHashMessageDigest5 withoutCheck;
  double secondsWith = 0;
  double secondsWithout = 0;
  bool withFirst = false;
  for (auto _ : state) {
    withFirst = !withFirst;
    if (withFirst) secondsWith += SecondsToDigest(withCheck, file.Stream());
    secondsWithout += SecondsToDigest(withoutCheck, file.Stream());
    if (!withFirst) secondsWith += SecondsToDigest(withCheck, file.Stream());
  }
  state.counters["with/without"] = secondsWith / secondsWithout;
  state.SetBytesProcessed(state.iterations() * 2 * StreamBytes);
}
BENCHMARK(BM_ProgressCheckCost)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
}  // namespace hsum
