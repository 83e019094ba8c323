// md5dispatch.cc - the choice of lane kernels at run time: the level, the width, the scalar lane
// and the paired lanes.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "digest/idhash.h"
#include "digest/md5kernels.h"
#include "digest/md5lanes.h"

namespace hsum {
namespace {

// The project's own scalar compression, on a lane's state and block: a single
// message gains nothing from vectors.
class TScalarLane final : public TIdHashMessageDigest5 {
 public:
  void Compress(TMd5LaneStates& states, std::size_t lane, const std::uint8_t* block) {
    CompressRun(states, lane, block, 1);
  }

  // The count blocks from blocks on, one after the other.
  void CompressRun(TMd5LaneStates& states, std::size_t lane, const std::uint8_t* blocks,
                   std::size_t count) {
    for (std::size_t k = 0; k < 4; ++k) StateWords[k] = states.Words[k][lane];
    for (std::size_t b = 0; b < count; ++b) {
      std::memcpy(BlockBuffer.data(), blocks + b * Md5BlockSize, Md5BlockSize);
      TIdHashMessageDigest5::TransformBlock();
    }
    for (std::size_t k = 0; k < 4; ++k) states.Words[k][lane] = StateWords[k];
  }
};

std::size_t WidthOf(const TLevelKernels& kernels) {
  return std::max<std::size_t>(kernels.GroupLanes * kernels.Kernels.size(), 1);
}

// Compresses count lanes from first on, no more than the level's width.
void CompressUpToWidth(const TLevelKernels& kernels, TMd5LaneStates& states, std::size_t first,
                       const std::uint8_t* const* blocks, std::size_t count) {
  // One group of vectors takes longer than one scalar compression, but less
  // than two.
  if (count < 2 || kernels.Kernels.empty()) {
    TScalarLane scalar;
    for (std::size_t i = 0; i < count; ++i) scalar.Compress(states, first + i, blocks[i]);
    return;
  }
  // The fewest groups that hold count lanes; the rest of the last group
  // compresses a dummy block, and its states are not kept.
  const std::size_t groups = (count + kernels.GroupLanes - 1) / kernels.GroupLanes;
  std::array<const std::uint8_t*, MaxLaneWidth> padded;
  std::copy_n(blocks, count, padded.begin());
  std::fill(padded.begin() + count, padded.begin() + groups * kernels.GroupLanes, DummyBlock);
  kernels.Kernels[groups - 1](states, first, count, padded.data());
}

}  // namespace

void CompressLaneBlocks(TMd5LaneStates& states, std::size_t lane, const std::uint8_t* blocks,
                        std::size_t count) {
  TScalarLane scalar;
  scalar.CompressRun(states, lane, blocks, count);
}

namespace {

bool EqualsIgnoringCase(std::string_view text, std::string_view lowerCase) {
  return text.size() == lowerCase.size() &&
         std::equal(text.begin(), text.end(), lowerCase.begin(), [](char t, char l) {
           return (t >= 'A' && t <= 'Z' ? static_cast<char>(t - 'A' + 'a') : t) == l;
         });
}

// Calls of a kernel in one timed try: long enough that reading the clock does
// not count, short enough that an interrupt rarely falls into every try.
constexpr int CallsPerTry = 16;
// Tries of each kernel, of which the fastest counts.
constexpr int TimedTries = 5;

// The nanoseconds that one call takes, over CallsPerTry of them.
template <class TCall>
double NanosecondsPerCall(const TCall& call) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < CallsPerTry; ++i) call();
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / CallsPerTry;
}

// PairsThatPay at each count up to MostLanesWithPairs, for this processor's
// times, measured the first time they are asked for.
const std::array<std::size_t, MostLanesWithPairs + 1>& MeasuredPairs() {
  static const std::array<std::size_t, MostLanesWithPairs + 1> pairs = [] {
    const TPairingTimes times = MeasurePairingTimes();
    std::array<std::size_t, MostLanesWithPairs + 1> paysAt{};
    for (std::size_t count = 0; count < paysAt.size(); ++count) {
      paysAt[count] = PairsThatPay(times, count);
    }
    return paysAt;
  }();
  return pairs;
}

}  // namespace

TMd5LaneStates::TMd5LaneStates() {
  for (std::size_t k = 0; k < 4; ++k) Words[k].fill(Md5InitialState[k]);
}

void TMd5LaneStates::Start(std::size_t lane) {
  for (std::size_t k = 0; k < 4; ++k) Words[k][lane] = Md5InitialState[k];
}

TDigest TMd5LaneStates::Digest(std::size_t lane) const {
  return StateDigest({Words[0][lane], Words[1][lane], Words[2][lane], Words[3][lane]});
}

void TMd5LaneStates::Copy(std::size_t from, std::size_t to) {
  for (std::size_t k = 0; k < 4; ++k) Words[k][to] = Words[k][from];
}

void TMd5LaneStates::Swap(std::size_t a, std::size_t b) {
  for (std::size_t k = 0; k < 4; ++k) std::swap(Words[k][a], Words[k][b]);
}

TSimdLevel BestSimdLevel() {
  static const TSimdLevel best = DetectSimdLevel();
  return best;
}

std::string_view SimdLevelName(TSimdLevel level) {
  switch (level) {
    case slAvx2:
      return "avx2";
    case slAvx512:
      return "avx512";
    case slScalar:
      break;
  }
  return "scalar";
}

TSimdChoice ChooseSimdLevel(std::string_view request, TSimdLevel best) {
  if (request.empty()) return {best, rrMet};
  for (const TSimdLevel level : {slScalar, slAvx2, slAvx512}) {
    if (!EqualsIgnoringCase(request, SimdLevelName(level))) continue;
    if (level > best) return {best, rrLowered};
    return {level, rrMet};
  }
  return {best, rrUnknown};
}

std::size_t LaneWidth(TSimdLevel level) {
  return WidthOf(KernelsOf(std::min(level, BestSimdLevel())));
}

void CompressLanes(TSimdLevel level, TMd5LaneStates& states, const std::uint8_t* const* blocks,
                   std::size_t count) {
  if (count > MaxLaneWidth) throw std::out_of_range("CompressLanes: more lanes than a state set");
  const TLevelKernels kernels = KernelsOf(std::min(level, BestSimdLevel()));
  const std::size_t width = WidthOf(kernels);
  for (std::size_t first = 0; first < count; first += width) {
    CompressUpToWidth(kernels, states, first, blocks + first, std::min(count - first, width));
  }
}

TPairingTimes MeasurePairingTimes() {
  TPairingTimes fastest;
  const std::span<const TPairedKernel> paired = PairedKernelsOf(BestSimdLevel());
  if (paired.size() < 2) return fastest;
  const TLaneKernel group = KernelsOf(slAvx512).Kernels[0];
  constexpr double Unmeasured = std::numeric_limits<double>::infinity();
  fastest = {Unmeasured, Unmeasured, Unmeasured};
  // What the blocks hold does not change how long a kernel takes.
  TMd5LaneStates states;
  std::array<const std::uint8_t*, PairedGroupLanes> blocks;
  blocks.fill(DummyBlock);
  const auto vector = [&] { group(states, 0, 1, blocks.data()); };
  const auto onePair = [&] { paired[0](states, 1, blocks.data(), blocks.data(), blocks.data()); };
  const auto twoPairs = [&] { paired[1](states, 1, blocks.data(), blocks.data(), blocks.data()); };
  double* const times[] = {&fastest.Vector, &fastest.OnePair, &fastest.TwoPairs};
  // Try 0 is not counted: the wide vector units of some processors run slowly
  // for some microseconds after they were idle.
  for (int t = 0; t <= TimedTries; ++t) {
    // Each kernel in another place of the turn each time.
    for (int k = 0; k < 3; ++k) {
      const int kernel = (k + t) % 3;
      const double time = kernel == 0   ? NanosecondsPerCall(vector)
                          : kernel == 1 ? NanosecondsPerCall(onePair)
                                        : NanosecondsPerCall(twoPairs);
      if (t > 0) *times[kernel] = std::min(*times[kernel], time);
    }
  }
  return fastest;
}

std::size_t PairsThatPay(const TPairingTimes& times, std::size_t count) {
  if (count > MostLanesWithPairs) return 0;
  const double callTimes[] = {times.Vector, times.OnePair, times.TwoPairs};
  std::size_t best = 0;
  for (std::size_t pairs = 1; pairs < std::min(count, std::size(callTimes)); ++pairs) {
    // (count + pairs) / time against the best's, without dividing.
    const auto blocks = static_cast<double>(count + pairs);
    const auto bestBlocks = static_cast<double>(count + best);
    if (blocks * callTimes[best] > bestBlocks * callTimes[pairs]) best = pairs;
  }
  return best;
}

std::size_t PairedLanes(TSimdLevel level, std::size_t count, TLanePairing pairing) {
  const std::size_t kernels = PairedKernelsOf(std::min(level, BestSimdLevel())).size();
  // A paired lane needs a vector lane beside it, or the vector step runs for
  // nothing.
  if (kernels == 0 || count < 2 || count > MostLanesWithPairs) return 0;
  if (pairing == lpAlways) return std::min(count - 1, kernels);
  return MeasuredPairs()[count];
}

void CompressLanes(TSimdLevel level, TMd5LaneStates& states, const std::uint8_t* const* blocks,
                   const std::uint8_t* const* following, std::size_t count, TLanePairing pairing) {
  const std::size_t paired = PairedLanes(level, count, pairing);
  if (paired == 0) {
    CompressLanes(level, states, blocks, count);
    return;
  }
  const std::size_t vector = count - paired;
  std::array<const std::uint8_t*, PairedGroupLanes> padded;
  std::copy_n(blocks, vector, padded.begin());
  std::fill(padded.begin() + vector, padded.end(), DummyBlock);
  PairedKernelsOf(std::min(level, BestSimdLevel()))[paired - 1](
      states, vector, padded.data(), blocks + vector, following + vector);
}

}  // namespace hsum
