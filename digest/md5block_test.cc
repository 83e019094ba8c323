// md5block_test.cc - tests of the padding and the digest's byte order that MD5 and MD4 share.
#include "digest/md5block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace hsum {
namespace {

struct TPaddingCase {
  std::size_t RestBytes;
  std::uint64_t MessageBytes;
  std::size_t Blocks;
  // The length field's bytes, least significant first.
  std::vector<std::uint8_t> Length;
};

// The rest of the message, then 0x80, zeros, and the length in bits in the
// last 8 bytes, least significant first and modulo 2^64, as RFC 1321 pads:
// one block while the rest leaves 9 bytes free, else two.
TEST(Md5BlockTest, BuildPaddedTailEndsTheMessageWithTheMarkerAndTheBitLength) {
  const TPaddingCase cases[] = {
      {0, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1, 1, 1, {8, 0, 0, 0, 0, 0, 0, 0}},
      {55, 119, 1, {0xB8, 3, 0, 0, 0, 0, 0, 0}},
      {56, 56, 2, {0xC0, 1, 0, 0, 0, 0, 0, 0}},
      {57, 0x1234567 * Md5BlockSize + 57, 2, {0xC8, 0xCF, 0x8A, 0x46, 0x02, 0, 0, 0}},
      // 2^61 + 3 bytes are 2^64 + 24 bits: the length wraps.
      {3, (std::uint64_t{1} << 61) + 3, 1, {24, 0, 0, 0, 0, 0, 0, 0}},
      {63, ~std::uint64_t{0}, 2, {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.RestBytes) + " bytes left of " + std::to_string(c.MessageBytes));
    std::vector<std::uint8_t> rest(c.RestBytes);
    std::iota(rest.begin(), rest.end(), std::uint8_t{1});
    TPaddedTail tail;
    tail.fill(0xEE);
    ASSERT_EQ(BuildPaddedTail(rest, c.MessageBytes, tail), c.Blocks);
    const std::size_t end = c.Blocks * Md5BlockSize;
    std::vector<std::uint8_t> expected(rest);
    expected.push_back(0x80);
    expected.resize(end - 8, 0);
    expected.insert(expected.end(), c.Length.begin(), c.Length.end());
    EXPECT_EQ(std::vector<std::uint8_t>(tail.begin(), tail.begin() + end), expected);
  }
}

// As RFC 1321 writes the initial words, "low-order bytes first", are
// 01 23 45 67, 89 ab cd ef, fe dc ba 98, 76 54 32 10.
TEST(Md5BlockTest, StateDigestGivesEachWordLowOrderByteFirst) {
  const TDigest expected = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                            0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  EXPECT_EQ(StateDigest(Md5InitialState), expected);
}

}  // namespace
}  // namespace hsum
