// md5lanes_test.cc - tests of the MD5 lanes against the scalar digest, at every level this
// processor has.
#include "digest/md5lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "digest/idhash.h"
#include "digest/md5block.h"
#include "streams/memstream.h"
#include "tests/test_files.h"

namespace hsum {
namespace {

using TBytes = std::vector<std::uint8_t>;
using TMessageSpan = std::span<const std::uint8_t>;

TBytes RandomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 generator(seed);
  TBytes bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
  return bytes;
}

// The project's scalar digest, through its stream entry point.
TDigest ScalarDigest(const TBytes& bytes) {
  TIdHashMessageDigest5 md5;
  TMemoryStream stream(bytes);
  return md5.DigestStream(stream);
}

std::vector<TMessageSpan> Spans(const std::vector<TBytes>& messages) {
  return {messages.begin(), messages.end()};
}

// Hashes the messages in lanes and compares each digest with the scalar one.
void ExpectScalarDigests(TSimdLevel level, TLanePairing pairing,
                         const std::vector<TBytes>& messages) {
  const std::vector<TDigest> digests = DigestMessages(level, Spans(messages), pairing);
  ASSERT_EQ(digests.size(), messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(digests[i], ScalarDigest(messages[i]))
        << "message " << i << " of " << messages.size() << ", " << messages[i].size() << " bytes";
  }
}

// Every level, with the lanes paired as measured here, and the level that has
// paired lanes also with them paired wherever they can be, whatever this
// processor gains by them.
class TMd5LanesTest : public testing::TestWithParam<std::tuple<TSimdLevel, TLanePairing>> {
 protected:
  void SetUp() override {
    if (Level() > BestSimdLevel()) {
      GTEST_SKIP() << "this processor lacks " << SimdLevelName(Level()) << "; its best is "
                   << SimdLevelName(BestSimdLevel());
    }
  }
  static TSimdLevel Level() { return std::get<0>(GetParam()); }
  static TLanePairing Pairing() { return std::get<1>(GetParam()); }
};

// Every length where the padding changes shape, in every lane of a group that
// is one lane short, full, or one lane over, of one group or of them all, and
// at every count that may have paired lanes.
TEST_P(TMd5LanesTest, EveryLaneCountAndLengthGivesTheScalarDigest) {
  const std::size_t lengths[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 4097};
  const std::size_t width = LaneWidth(Level());
  std::vector<std::size_t> counts = {8, 9, 15, 16, 17, width - 1, width, width + 1};
  for (std::size_t count = 1; count <= MostLanesWithPairs; ++count) counts.push_back(count);
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  for (const std::size_t count : counts) {
    for (const std::size_t length : lengths) {
      SCOPED_TRACE(std::to_string(count) + " lanes of " + std::to_string(length) + " bytes");
      std::vector<TBytes> messages;
      for (std::size_t i = 0; i < count; ++i) {
        messages.push_back(RandomBytes(length, static_cast<std::uint32_t>(1000 * length + i)));
      }
      ExpectScalarDigests(Level(), Pairing(), messages);
    }
  }
}

TEST_P(TMd5LanesTest, LongMessagesInEveryLaneGiveTheScalarDigest) {
  const std::size_t length = (std::size_t{1} << 20) + 1;
  std::vector<TBytes> messages;
  for (std::size_t i = 0; i < LaneWidth(Level()); ++i) {
    messages.push_back(RandomBytes(length, static_cast<std::uint32_t>(i)));
  }
  ExpectScalarDigests(Level(), Pairing(), messages);
}

// More messages than lanes, of mixed lengths: lanes take new messages as
// theirs end, and the long ones go on alone at the end.
TEST_P(TMd5LanesTest, LanesOfMixedLengthsTakeTheNextMessageWhenOneEnds) {
  std::mt19937 generator(7);
  std::uniform_int_distribution<std::size_t> shortLength(0, 300);
  std::vector<TBytes> messages;
  for (std::uint32_t i = 0; i < 5 * LaneWidth(Level()) + 3; ++i) {
    const std::size_t length = i % 29 == 0 ? 20000 + i : shortLength(generator);
    messages.push_back(RandomBytes(length, i));
  }
  ExpectScalarDigests(Level(), Pairing(), messages);
}

TEST_P(TMd5LanesTest, NoMessagesGiveNoDigests) { EXPECT_TRUE(DigestMessages(Level(), {}).empty()); }

// A message for the lane loop that hands out its bytes in pieces of the sizes
// given, in turn, from a buffer that it overwrites at every call, and whose
// data ends after Ends bytes; it records what the loop tells it.
class TPiecedMessage final : public TLaneMessage {
 public:
  TPiecedMessage(TBytes bytes, std::vector<std::size_t> pieces, std::size_t ends)
      : Bytes(std::move(bytes)), Pieces(std::move(pieces)), Ends(ends) {}

  std::span<const std::uint8_t> ReadOn(std::uint64_t most) override {
    EXPECT_FALSE(Over) << "read after its end";
    EXPECT_GE(most, 1u);
    EXPECT_LE(most, Bytes.size() - At);
    if (At == Ends) return {};
    const std::size_t count = std::min<std::size_t>(
        {static_cast<std::size_t>(most), Pieces[Calls++ % Pieces.size()], Ends - At});
    // The bytes of the previous piece are gone.
    Scratch.assign(count + 1, static_cast<std::uint8_t>(Calls));
    std::copy_n(Bytes.begin() + static_cast<std::ptrdiff_t>(At), count, Scratch.begin());
    At += count;
    return {Scratch.data(), count};
  }
  void Compressed(std::uint64_t bytes) override { Progress.push_back(bytes); }
  void Hashed(TDigest digest) override {
    EXPECT_FALSE(Over) << "ended twice";
    Over = true;
    Digest = std::move(digest);
  }
  void Failed() override {
    EXPECT_FALSE(Over) << "ended twice";
    Over = true;
  }

  const TBytes Bytes;
  const std::vector<std::size_t> Pieces;
  const std::size_t Ends;
  bool Over = false;
  TDigest Digest;
  std::vector<std::uint64_t> Progress;

 private:
  std::size_t At = 0;
  std::size_t Calls = 0;
  TBytes Scratch;
};

// Runs the messages through a loop, each taking a lane as one frees up.
void RunLoop(TSimdLevel level, TLanePairing pairing, std::vector<TPiecedMessage>& messages) {
  TMd5LaneLoop loop(level, pairing);
  ASSERT_EQ(loop.Width(), LaneWidth(level));
  std::size_t next = 0;
  for (std::size_t steps = 0; next < messages.size() || loop.Count() > 0; ++steps) {
    ASSERT_LT(steps, 100000u) << "the loop does not end";
    while (next < messages.size() && loop.Count() < loop.Width()) {
      loop.Add(messages[next], messages[next].Bytes.size());
      ++next;
    }
    loop.Step();
  }
}

// Blocks that come in pieces of every shape (a byte, less than a block, more
// than one, a window), in lanes that empty and refill: each message as the
// scalar digest has it, told its progress after every 64 KiB of whole blocks.
TEST_P(TMd5LanesTest, LoopJoinsTheBlocksOfMessagesThatComeInPieces) {
  const std::vector<std::vector<std::size_t>> pieces = {
      {1}, {63, 2}, {64}, {65, 7, 128}, {1000, 1, 1}, {1 << 17}, {200, 30, 64, 5}};
  const std::size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 127, 128, 129, 1000, 200000};
  std::vector<TPiecedMessage> messages;
  for (std::size_t i = 0; i < 2 * LaneWidth(Level()) + std::size(lengths); ++i) {
    const std::size_t length = lengths[i % std::size(lengths)];
    messages.emplace_back(RandomBytes(length, static_cast<std::uint32_t>(i)),
                          pieces[i % pieces.size()], length);
  }
  RunLoop(Level(), Pairing(), messages);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const TPiecedMessage& message = messages[i];
    SCOPED_TRACE("message " + std::to_string(i) + ", " + std::to_string(message.Bytes.size()) +
                 " bytes");
    ASSERT_TRUE(message.Over);
    EXPECT_EQ(message.Digest, ScalarDigest(message.Bytes));
    std::vector<std::uint64_t> progress;
    for (std::uint64_t at = 1 << 16; at <= message.Bytes.size(); at += 1 << 16) {
      progress.push_back(at);
    }
    EXPECT_EQ(message.Progress, progress);
  }
}

// Messages whose data ends before their size, at a block's edge or inside
// one, before or after a piece was joined, fail; their neighbours in the
// lanes are hashed all the same.
TEST_P(TMd5LanesTest, LoopFailsTheMessagesWhoseDataEndsEarly) {
  struct TCase {
    std::size_t Length;
    std::size_t Ends;
    std::size_t Piece;
  };
  const TCase cases[] = {{100, 0, 100}, {200, 64, 1000},      {131, 130, 1000}, {131, 130, 40},
                         {129, 70, 7},  {70000, 65600, 4096}, {5000, 4999, 1}};
  std::vector<TPiecedMessage> messages;
  for (std::size_t i = 0; i < 3 * std::size(cases); ++i) {
    const TCase& c = cases[i % std::size(cases)];
    // Every third message has all of its data.
    const std::size_t ends = i % 3 == 1 ? c.Length : c.Ends;
    messages.emplace_back(RandomBytes(c.Length, static_cast<std::uint32_t>(i)),
                          std::vector<std::size_t>{c.Piece}, ends);
  }
  RunLoop(Level(), Pairing(), messages);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const TPiecedMessage& message = messages[i];
    SCOPED_TRACE("message " + std::to_string(i));
    ASSERT_TRUE(message.Over);
    if (message.Ends == message.Bytes.size()) {
      EXPECT_EQ(message.Digest, ScalarDigest(message.Bytes));
    } else {
      EXPECT_TRUE(message.Digest.empty());
    }
  }
}

TEST_P(TMd5LanesTest, LoopRefusesAMessageWhenEveryLaneIsTaken) {
  TMd5LaneLoop loop(Level());
  std::vector<TPiecedMessage> messages;
  for (std::size_t i = 0; i <= loop.Width(); ++i) {
    messages.emplace_back(TBytes(10), std::vector<std::size_t>{10}, 10);
  }
  for (std::size_t i = 0; i < loop.Width(); ++i) loop.Add(messages[i], 10);
  EXPECT_THROW(loop.Add(messages.back(), 10), std::length_error);
  EXPECT_EQ(loop.Count(), loop.Width());
}

std::string LowerHex(const TDigest& digest) {
  std::ostringstream hex;
  for (const std::uint8_t b : digest) {
    hex << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 0x0F];
  }
  return hex.str();
}

// RFC 1321's test suite, all in lanes side by side and each alone.
TEST_P(TMd5LanesTest, MatchesTheRfc1321TestSuite) {
  const auto& cases = testing_support::Rfc1321Suite;
  std::vector<TBytes> texts;
  for (const auto& [text, hex] : cases) texts.emplace_back(text, text + std::string(text).size());
  const std::vector<TDigest> together = DigestMessages(Level(), Spans(texts), Pairing());
  ASSERT_EQ(together.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(LowerHex(together[i]), cases[i].second) << "\"" << cases[i].first << "\" in lanes";
    const std::vector<TBytes> alone = {texts[i]};
    const std::vector<TDigest> digest = DigestMessages(Level(), Spans(alone), Pairing());
    ASSERT_EQ(digest.size(), 1u);
    EXPECT_EQ(LowerHex(digest[0]), cases[i].second) << "\"" << cases[i].first << "\" alone";
  }
}

// Random states and blocks at every count: each lane as the scalar
// compression leaves it, and the lanes from count on untouched.
TEST_P(TMd5LanesTest, CompressLanesMatchesTheScalarCompressionAtEveryCount) {
  if (Level() == slScalar) GTEST_SKIP() << "the scalar compression is the reference";
  std::mt19937 generator(11);
  const TBytes data = RandomBytes(Md5BlockSize * MaxLaneWidth, 5);
  std::vector<const std::uint8_t*> blocks;
  for (std::size_t i = 0; i < MaxLaneWidth; ++i) blocks.push_back(data.data() + Md5BlockSize * i);
  for (std::size_t count = 0; count <= MaxLaneWidth; ++count) {
    SCOPED_TRACE(std::to_string(count) + " lanes");
    TMd5LaneStates states;
    for (auto& row : states.Words) {
      for (auto& word : row) word = static_cast<std::uint32_t>(generator());
    }
    TMd5LaneStates expected = states;
    CompressLanes(slScalar, expected, blocks.data(), count);
    CompressLanes(Level(), states, blocks.data(), count);
    EXPECT_EQ(states.Words, expected.Words);
  }
}

// The scalar compression of block into lane alone.
void CompressOneLane(TMd5LaneStates& states, std::size_t lane, const std::uint8_t* block) {
  TMd5LaneStates one;
  for (std::size_t k = 0; k < 4; ++k) one.Words[k][0] = states.Words[k][lane];
  CompressLanes(slScalar, one, &block, 1);
  for (std::size_t k = 0; k < 4; ++k) states.Words[k][lane] = one.Words[k][0];
}

// The lanes that take two blocks, at every count where there are any: each
// lane as the scalar compression leaves it after its one or two blocks.
TEST_P(TMd5LanesTest, PairedLanesTakeTheirSecondBlockWhereThereIsOne) {
  std::mt19937 generator(13);
  const TBytes data = RandomBytes(2 * Md5BlockSize * MaxLaneWidth, 6);
  std::vector<const std::uint8_t*> blocks;
  std::vector<const std::uint8_t*> following;
  for (std::size_t i = 0; i < MaxLaneWidth; ++i) {
    blocks.push_back(data.data() + 2 * Md5BlockSize * i);
    following.push_back(data.data() + 2 * Md5BlockSize * i + Md5BlockSize);
  }
  for (std::size_t count = 0; count <= MostLanesWithPairs + 1; ++count) {
    const std::size_t paired = PairedLanes(Level(), count, Pairing());
    // A message alone on the general registers would leave a vector step idle.
    EXPECT_LE(paired, std::min<std::size_t>(count == 0 ? 0 : count - 1, 2)) << count << " lanes";
    // Each paired lane with and without its second block.
    for (unsigned seconds = 0; seconds < (1u << paired); ++seconds) {
      SCOPED_TRACE(std::to_string(count) + " lanes, seconds " + std::to_string(seconds));
      TMd5LaneStates states;
      for (auto& row : states.Words) {
        for (auto& word : row) word = static_cast<std::uint32_t>(generator());
      }
      std::vector<const std::uint8_t*> given = following;
      TMd5LaneStates expected = states;
      CompressLanes(slScalar, expected, blocks.data(), count);
      for (std::size_t j = 0; j < paired; ++j) {
        const std::size_t lane = count - paired + j;
        if ((seconds >> j & 1) == 0) {
          given[lane] = nullptr;
          continue;
        }
        CompressOneLane(expected, lane, following[lane]);
      }
      CompressLanes(Level(), states, blocks.data(), given.data(), count, Pairing());
      EXPECT_EQ(states.Words, expected.Words);
    }
  }
}

TEST_P(TMd5LanesTest, CompressLanesRefusesMoreLanesThanAStateSetHolds) {
  TMd5LaneStates states;
  const std::vector<const std::uint8_t*> blocks(MaxLaneWidth + 1, nullptr);
  EXPECT_THROW(CompressLanes(Level(), states, blocks.data(), blocks.size()), std::out_of_range);
}

TEST_P(TMd5LanesTest, WidthIsOneForScalarAndAtLeastTwoGroupsOfVectors) {
  const std::size_t minimum[] = {1, 16, 32};
  EXPECT_GE(LaneWidth(Level()), minimum[Level()]);
  if (Level() == slScalar) {
    EXPECT_EQ(LaneWidth(Level()), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, TMd5LanesTest,
    testing::Values(std::tuple(slScalar, lpMeasured), std::tuple(slAvx2, lpMeasured),
                    std::tuple(slAvx512, lpMeasured), std::tuple(slAvx512, lpAlways)),
    [](const testing::TestParamInfo<std::tuple<TSimdLevel, TLanePairing>>& info) {
      return std::string(SimdLevelName(std::get<0>(info.param))) +
             (std::get<1>(info.param) == lpAlways ? "_paired" : "");
    });

TEST(Md5LanesLevelTest, AboveTheBestLevelRunsAtTheBest) {
  if (BestSimdLevel() == slAvx512) GTEST_SKIP() << "no level is above avx512";
  EXPECT_EQ(LaneWidth(slAvx512), LaneWidth(BestSimdLevel()));
  const std::vector<TBytes> messages = {RandomBytes(100, 1), RandomBytes(1000, 2)};
  EXPECT_EQ(DigestMessages(slAvx512, Spans(messages)),
            DigestMessages(BestSimdLevel(), Spans(messages)));
}

struct TPairsCase {
  TPairingTimes Times;
  std::size_t Count;
  std::size_t Pairs;
};

// The pairs that compress count + pairs blocks in the least time a block.
TEST(Md5LanesPairingTest, PairsThatPayCompressTheMostBlocksANanosecond) {
  // Paired kernels 2 and 3 times as slow as the vector group: pairing never pays.
  const TPairingTimes slow = {330, 660, 1000};
  // Two pairs 27 % slower than the group: they pay at every count that has them.
  const TPairingTimes fast = {300, 340, 380};
  // Every choice as fast a block as the others at 4 lanes.
  const TPairingTimes even = {300, 375, 450};
  const TPairsCase cases[] = {
      {slow, 1, 0},
      {slow, 2, 0},
      {slow, 3, 0},
      {slow, 4, 0},
      {slow, 7, 0},
      {fast, 0, 0},
      {fast, 1, 0},
      {fast, 2, 1},
      {fast, 3, 2},
      {fast, 4, 2},
      {fast, 7, 2},
      {fast, 8, 0},
      {even, 4, 0},
      {{}, 4, 0},
      // One pair fast, two no better than it: 5 blocks in 310 ns against 6 in 400.
      {{300, 310, 400}, 4, 1},
  };
  for (const TPairsCase& c : cases) {
    EXPECT_EQ(PairsThatPay(c.Times, c.Count), c.Pairs)
        << c.Count << " lanes, " << c.Times.Vector << "/" << c.Times.OnePair << "/"
        << c.Times.TwoPairs << " ns";
  }
}

TEST(Md5LanesPairingTest, MeasuredTimesArePositiveWhereThereArePairedKernels) {
  const TPairingTimes times = MeasurePairingTimes();
  for (const double time : {times.Vector, times.OnePair, times.TwoPairs}) {
    if (BestSimdLevel() == slAvx512) {
      EXPECT_GT(time, 0);
      EXPECT_LT(time, std::numeric_limits<double>::infinity());
    } else {
      EXPECT_EQ(time, 0);
    }
  }
}

struct TChoiceCase {
  const char* Request;
  TSimdLevel Best;
  TSimdLevel Level;
  TSimdRequestResult Result;
};

TEST(Md5LanesLevelTest, ChooseSimdLevelNeverGoesAboveTheBest) {
  const TChoiceCase cases[] = {
      {"", slAvx512, slAvx512, rrMet},           {"", slScalar, slScalar, rrMet},
      {"scalar", slAvx512, slScalar, rrMet},     {"avx2", slAvx512, slAvx2, rrMet},
      {"avx512", slAvx512, slAvx512, rrMet},     {"AVX2", slAvx2, slAvx2, rrMet},
      {"Scalar", slAvx2, slScalar, rrMet},       {"avx512", slAvx2, slAvx2, rrLowered},
      {"avx512", slScalar, slScalar, rrLowered}, {"avx2", slScalar, slScalar, rrLowered},
      {"sse2", slAvx2, slAvx2, rrUnknown},       {"avx512 ", slAvx512, slAvx512, rrUnknown},
      {"avx", slAvx512, slAvx512, rrUnknown},    {"avx2avx512", slScalar, slScalar, rrUnknown},
  };
  for (const auto& c : cases) {
    const TSimdChoice choice = ChooseSimdLevel(c.Request, c.Best);
    EXPECT_EQ(choice.Level, c.Level) << "\"" << c.Request << "\" on " << SimdLevelName(c.Best);
    EXPECT_EQ(choice.Result, c.Result) << "\"" << c.Request << "\" on " << SimdLevelName(c.Best);
  }
}

// The kernel flags that Linux reads from the processor, an account of it
// independent of the compiler's run-time library.
TEST(Md5LanesLevelTest, BestLevelAgreesWithTheProcessorFlagsLinuxReports) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
  }
  if (line.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags on this system";
  std::istringstream words(line);
  std::vector<std::string> flags;
  for (std::string flag; words >> flag;) flags.push_back(flag);
  const auto has = [&](const char* flag) {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  };
  const TSimdLevel expected = has("avx512f") ? slAvx512 : has("avx2") ? slAvx2 : slScalar;
  EXPECT_EQ(SimdLevelName(BestSimdLevel()), SimdLevelName(expected));
}

}  // namespace
}  // namespace hsum
