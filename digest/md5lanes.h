// md5lanes.h - MD5 of many independent messages at once, in SIMD lanes chosen at run time.
//
// One MD5 is a single dependency chain, so one message keeps a core mostly
// waiting. A vector instruction advances the same step of 8 (AVX2) or 16
// (AVX-512) messages, and several such groups interleaved keep the vector
// units busy while each group waits for its previous step. The kernels are
// compiled for their instruction sets function by function and picked by the
// processor's abilities when the program runs, so one build runs everywhere.
// TMd5LaneLoop feeds the blocks of many messages through the lanes as their
// owners read them, and pads and finishes each.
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

// Compresses the count blocks that follow one another from blocks on into
// lane of states, one after the other, with the scalar code: a message alone
// in the lanes gains nothing from vectors. Allocates nothing.
void CompressLaneBlocks(TMd5LaneStates& states, std::size_t lane, const std::uint8_t* blocks,
                        std::size_t count);

// Lanes up to which PairedLanes may be above 0.
constexpr std::size_t MostLanesWithPairs = 7;

// Whether lanes go on the general registers beside the vector lanes.
enum TLanePairing {
  lpMeasured,  // where this processor was measured to gain by it: the program's choice
  lpAlways     // at every count that allows them, whatever the processor: for the tests and
               // benchmarks of the paired kernels, which must run on every machine
};

// How long one call of each kernel that few lanes choose between takes, in
// nanoseconds: a group of 16 vector lanes alone, and the same group beside one
// or two lanes on the general registers that take two blocks each.
struct TPairingTimes {
  double Vector = 0;
  double OnePair = 0;
  double TwoPairs = 0;
};

// Times the three kernels on this processor, with a few calls of each taken
// in turns, several times over, and the fastest try of each kept, so that an
// interrupt or a change of clock in one try does not decide; about 0.2 ms.
// All zero where the processor has no AVX-512.
TPairingTimes MeasurePairingTimes();

// How many of count lanes pay on the general registers when the kernels take
// times: of 0 and, leaving at least one vector lane, 1 or 2, the number that
// compresses the most blocks a nanosecond when every message has two blocks
// to give (count + pairs blocks a call), the fewer at a tie; 0 above
// MostLanesWithPairs.
std::size_t PairsThatPay(const TPairingTimes& times, std::size_t count);

// How many of count lanes the CompressLanes call with following blocks runs
// on the general registers, taking two blocks each. With few files one group
// of vector lanes spends most of its time waiting for its previous step, and
// a chain on the general registers can fill the wait; whether it does depends
// on the processor. One AVX-512 machine (2 cores) took 4 lanes 18 % faster a
// block with two of them paired, 8 no faster; a Xeon Skylake-SP (family 6
// model 85) took about twice the vector group's time with one lane paired and
// over three times with two, so that every count lost (4 lanes 1.7 times
// slower a block; 8 files of 32 MiB on two workers 1.5 times the time). No
// feature the processor reports tells the two apart, so lpMeasured answers
// PairsThatPay for the times of MeasurePairingTimes, measured once in the
// process, the first time it is asked (threads that ask meanwhile wait for
// it); lpAlways answers the most the kernels take. Either way a paired lane
// has a vector lane beside it, whose step would otherwise run for nothing
// (one message alone takes the faster scalar code), and there are none above
// MostLanesWithPairs or at levels without such a kernel. TMd5LaneLoop lets
// its messages take turns in the paired lanes, or those that stay out of
// them would finish last, alone in the vectors.
std::size_t PairedLanes(TSimdLevel level, std::size_t count, TLanePairing pairing = lpMeasured);

// As CompressLanes, except that each of the last PairedLanes(level, count,
// pairing) lanes compresses blocks[i] and then following[i], unless that is
// nullptr. following[i] is read for those lanes alone.
void CompressLanes(TSimdLevel level, TMd5LaneStates& states, const std::uint8_t* const* blocks,
                   const std::uint8_t* const* following, std::size_t count,
                   TLanePairing pairing = lpMeasured);

// A message that a TMd5LaneLoop hashes: its bytes come in pieces, as its
// owner reads them, and its end goes back to its owner. The loop calls these
// on the thread that runs it, and touches the message no more once it has
// called Hashed or Failed.
class TLaneMessage {
 public:
  // The message's next bytes, at least 1 and at most most of them; fewer than
  // most are fine. most never reaches past the size that the message was
  // added with. The bytes must stay where they are until the next call, or
  // until the message ends. Empty when the data ends before that size: the
  // message then fails.
  virtual std::span<const std::uint8_t> ReadOn(std::uint64_t most) = 0;
  // How many bytes of the message have been compressed: told after every
  // LaneProgressBytes of them, for a display of how far it has come.
  virtual void Compressed(std::uint64_t bytes) = 0;
  // The message's digest, once its padded last block is compressed; it has
  // left the lanes.
  virtual void Hashed(TDigest digest) = 0;
  // Its data ended before its size; it has left the lanes unhashed.
  virtual void Failed() = 0;

 protected:
  ~TLaneMessage() = default;
};

// How often a message in the lanes is told how far it has come.
constexpr std::uint64_t LaneProgressBytes = 1 << 16;

// Hashes messages side by side in the lanes of a level: each lane takes one
// message from its first byte to its padding, and a message that ends frees
// its lane for the next one added. Every step advances every message in the
// lanes by a block, or by two in the paired lanes, so that a long message is
// never starved by the short ones that pass through the other lanes; the
// messages take turns in the paired lanes. Allocates nothing but the digests
// it hands over.
class TMd5LaneLoop {
 public:
  explicit TMd5LaneLoop(TSimdLevel level, TLanePairing pairing = lpMeasured);
  TMd5LaneLoop(const TMd5LaneLoop&) = delete;
  TMd5LaneLoop& operator=(const TMd5LaneLoop&) = delete;

  // The most messages in the lanes at once: LaneWidth(level).
  std::size_t Width() const { return LaneCount; }
  // The messages in the lanes now.
  std::size_t Count() const { return Active; }

  // Takes a message of size bytes into a free lane. Raises std::length_error
  // when every lane is taken.
  void Add(TLaneMessage& message, std::uint64_t size);

  // Compresses the next block of every message in the lanes, or the next two
  // in a paired lane, or every whole block that a message alone in the lanes
  // has at hand, and reads on where a message has no whole block left.
  // A message whose data ends early leaves the lanes with Failed, one whose
  // last block was compressed with Hashed. Does nothing with no message in
  // the lanes. What a message's calls raise passes through, and leaves the
  // loop fit only to be destroyed.
  void Step();

 private:
  // One message on its way through a lane.
  struct TLane {
    TLaneMessage* Message = nullptr;
    std::uint64_t Size = 0;
    // Bytes the message delivered, and bytes compressed where they stood.
    std::uint64_t Read = 0;
    std::uint64_t Compressed = 0;
    // The bytes delivered and not yet compressed: Piece[PieceStart,
    // PieceEnd). The piece is what the message's last ReadOn gave, whose
    // blocks are compressed where they stand, or Joined.
    const std::uint8_t* Piece = nullptr;
    std::size_t PieceStart = 0;
    std::size_t PieceEnd = 0;
    // The blocks of the padded tail (1 or 2) once built, and how many of
    // them are compressed.
    std::size_t TailBlocks = 0;
    std::size_t TailDone = 0;
    alignas(64) TPaddedTail Tail;
    // A block whose bytes came in more than one piece.
    alignas(64) std::array<std::uint8_t, Md5BlockSize> Joined;
  };

  // The block that lane compresses next: from the message's bytes while a
  // whole block of them is there (reading on when not), then from the padded
  // tail. nullptr when the message's data ended before its size.
  static const std::uint8_t* NextBlock(TLane& lane);
  // Reads on once fewer than a block's bytes are left in the piece: the next
  // piece in place, or, where a block's bytes come in more than one piece,
  // that block joined. False when the data ends before the size.
  static bool ReadOn(TLane& lane);
  // The block after the one NextBlock gave, for a lane that takes two at
  // once: both in the piece, or both blocks of the tail; else nullptr, as
  // reading on could move the block NextBlock gave.
  static const std::uint8_t* FollowingBlock(const TLane& lane);
  // Counts the block NextBlock gave as compressed, and with blocks above 1
  // the whole blocks of the piece that follow it (never the tail's); true
  // when the last of them was the message's last. The count must not pass a
  // multiple of LaneProgressBytes, on which the message is told.
  static bool Advance(TLane& lane, std::size_t blocks = 1);
  // Frees lane i: the last lane's message and state move into it.
  void Remove(std::size_t i);

  const TSimdLevel Level;
  const TLanePairing Pairing;
  const std::size_t LaneCount;
  std::size_t Active = 0;
  // Carries the turns in the paired lanes from step to step.
  std::size_t Turn = 0;
  TMd5LaneStates States;
  // Lanes[i] holds the message of lane i, whose state is lane i of States;
  // the records from Active on are free.
  std::array<TLane*, MaxLaneWidth> Lanes;
  std::array<TLane, MaxLaneWidth> Records;
  std::array<const std::uint8_t*, MaxLaneWidth> Blocks;
  std::array<const std::uint8_t*, MaxLaneWidth> Following;
};

// The MD5 digest of each message, in the order given. The messages share the
// lanes of level: each lane hashes one message, padding included, and takes
// the next message when its own ends; when no message is left to take, the
// remaining lanes go on at a smaller count, and at few lanes the paired ones
// take two blocks where the message has them (as pairing says). Allocates the
// result only.
std::vector<TDigest> DigestMessages(TSimdLevel level,
                                    std::span<const std::span<const std::uint8_t>> messages,
                                    TLanePairing pairing = lpMeasured);

}  // namespace hsum

#endif  // HSUM_DIGEST_MD5LANES_H_
