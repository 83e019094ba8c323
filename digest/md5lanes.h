// md5lanes.h - MD5 of many independent messages at once, in SIMD lanes chosen at run time.
//
// One MD5 is a single dependency chain, so one message keeps a core mostly
// waiting. A vector instruction advances the same step of 8 (AVX2) or 16
// (AVX-512) messages, and several such groups interleaved keep the vector
// units busy while each group waits for its previous step. The kernels are
// compiled for their instruction sets function by function and picked by the
// processor's abilities when the program runs, so one build runs everywhere.
#ifndef HSUM_DIGEST_MD5LANES_H_
#define HSUM_DIGEST_MD5LANES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "digest/md5block.h"

namespace hsum {

// The instruction sets that lane kernels exist for, weakest first.
enum TSimdLevel { slScalar, slAvx2, slAvx512 };

// The most lanes that any level has, and that one TMd5LaneStates holds.
constexpr std::size_t MaxLaneWidth = 32;

// The chaining states (the words A, B, C, D) of up to MaxLaneWidth messages,
// one per lane, kept word by word across the lanes: word k of lane i is
// Words[k][i], the order in which the vector kernels load and store them, so
// that they need no rearranging. A new set starts every lane at the state
// every MD5 digest starts from.
struct TMd5LaneStates {
  TMd5LaneStates();

  // Sets lane's state to the one every MD5 digest starts from.
  void Start(std::size_t lane);
  // lane's state as a digest: what a message's digest is once its padded
  // last block is compressed.
  TDigest Digest(std::size_t lane) const;
  // Copies lane from's state into lane to.
  void Copy(std::size_t from, std::size_t to);
  // Swaps the states of lanes a and b.
  void Swap(std::size_t a, std::size_t b);

  alignas(64) std::array<std::array<std::uint32_t, MaxLaneWidth>, 4> Words;
};

// The best level that this processor and its operating system support:
// slScalar on a processor that is not x86 or has no AVX2. The processor is
// asked once; later calls return the same answer.
TSimdLevel BestSimdLevel();

// The level's name as ChooseSimdLevel reads it: "scalar", "avx2" or "avx512".
std::string_view SimdLevelName(TSimdLevel level);

// How a request for a level was answered.
enum TSimdRequestResult {
  rrMet,      // the level asked, or the best when nothing was asked
  rrLowered,  // the processor lacks the level asked: the best it has instead
  rrUnknown   // the text names no level: the best level
};

struct TSimdChoice {
  TSimdLevel Level;
  TSimdRequestResult Result;
};

// The level to use when request (a level's name in any letter case, or empty
// for no request) asks for one on a processor whose best level is best: never
// above best. Reads nothing but its arguments.
TSimdChoice ChooseSimdLevel(std::string_view request, TSimdLevel best);

// How many messages one CompressLanes call at level compresses side by side:
// 1 for slScalar. A level above BestSimdLevel() gives the best level's width.
std::size_t LaneWidth(TSimdLevel level);

// Compresses the block at blocks[i] into lane i of states, for every i
// below count, as RFC 1321's compression function does for one message: the
// lanes are independent, and lanes from count on keep their states. Runs
// LaneWidth(level) lanes at a time, and a single lane with the scalar code,
// which is faster for it. A level above BestSimdLevel() runs at the best
// level. Raises std::out_of_range for a count above MaxLaneWidth; allocates
// nothing.
void CompressLanes(TSimdLevel level, TMd5LaneStates& states, const std::uint8_t* const* blocks,
                   std::size_t count);

// Lanes up to which PairedLanes may be above 0.
constexpr std::size_t MostLanesWithPairs = 7;

// How many of count lanes the CompressLanes call with following blocks runs
// on the general registers, taking two blocks each. With few files one group
// of vector lanes spends most of its time waiting for its previous step, and
// a chain on the general registers, which takes a block in about 60 % of that
// time, fills the wait: up to two such lanes, while count is at most
// MostLanesWithPairs (measured: 4 lanes 18 % faster a block, 8 no faster); 0
// at other counts and at levels without such a kernel. The caller lets its
// messages take turns in the paired lanes, or those that stay out of them
// finish last, alone in the vectors.
std::size_t PairedLanes(TSimdLevel level, std::size_t count);

// As CompressLanes, except that each of the last PairedLanes(level, count)
// lanes compresses blocks[i] and then following[i], unless that is nullptr.
// following[i] is read for those lanes alone.
void CompressLanes(TSimdLevel level, TMd5LaneStates& states, const std::uint8_t* const* blocks,
                   const std::uint8_t* const* following, std::size_t count);

// Lets the messages in count lanes take turns in the paired lanes, one call
// after another: swaps each paired lane with one of the others, the next ones
// each time. turn carries the count from call to call; swap(a, b) exchanges
// what lanes a and b hold, their states included.
template <class TSwap>
void TakeTurnsInPairedLanes(TSimdLevel level, std::size_t count, std::size_t& turn,
                            const TSwap& swap) {
  const std::size_t firstPaired = count - PairedLanes(level, count);
  if (firstPaired == 0 || firstPaired == count) return;
  for (std::size_t lane = firstPaired; lane < count; ++lane) swap(lane, turn++ % firstPaired);
}

// The MD5 digest of each message, in the order given. The messages share the
// lanes of level: each lane hashes one message, padding included, and takes
// the next message when its own ends; when no message is left to take, the
// remaining lanes go on at a smaller count, and at few lanes the paired ones
// take two blocks where the message has them. Allocates the result only.
std::vector<TDigest> DigestMessages(TSimdLevel level,
                                    std::span<const std::span<const std::uint8_t>> messages);

}  // namespace hsum

#endif  // HSUM_DIGEST_MD5LANES_H_
