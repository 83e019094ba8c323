// md4.cc - the MD4 compression function (RFC 1320).
//
// MD4 shares the block loop, the padding and the output order with MD5 and is
// kept for the digests that still ask for it, so it is written plainly rather
// than tuned like the MD5 one.
#include <bit>
#include <cstdint>

#include "digest/blockwords.h"
#include "digest/idhash.h"

namespace hsum {

namespace {

// The square roots of 2 and of 3, scaled by 2^30, added in the second and the
// third round.
constexpr std::uint32_t Round2Constant = 0x5A827999;
constexpr std::uint32_t Round3Constant = 0x6ED9EBA1;

// The choice: for each bit, y where x is 1, z where it is 0.
inline std::uint32_t Choose(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return z ^ (x & (y ^ z));
}

// The majority: each bit that at least two of the words have.
inline std::uint32_t Majority(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & y) | (z & (x | y));
}

inline std::uint32_t Parity(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }

}  // namespace

void TIdHashMessageDigest4::TransformBlock() {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian32(BlockBuffer.data() + 4 * i);

  std::uint32_t a = StateWords[0];
  std::uint32_t b = StateWords[1];
  std::uint32_t c = StateWords[2];
  std::uint32_t d = StateWords[3];

  // Each round runs four groups of four steps; the words rotate through the
  // roles a, b, c, d, and each role has its own shift in every round.
  static constexpr int Round1Shifts[4] = {3, 7, 11, 19};
  for (int group = 0; group < 4; ++group) {
    const int k = 4 * group;
    a = std::rotl(a + Choose(b, c, d) + x[k], Round1Shifts[0]);
    d = std::rotl(d + Choose(a, b, c) + x[k + 1], Round1Shifts[1]);
    c = std::rotl(c + Choose(d, a, b) + x[k + 2], Round1Shifts[2]);
    b = std::rotl(b + Choose(c, d, a) + x[k + 3], Round1Shifts[3]);
  }

  // The second round takes the words column by column: 0, 4, 8, 12, 1, 5, ...
  static constexpr int Round2Shifts[4] = {3, 5, 9, 13};
  for (int group = 0; group < 4; ++group) {
    const int k = group;
    a = std::rotl(a + Majority(b, c, d) + x[k] + Round2Constant, Round2Shifts[0]);
    d = std::rotl(d + Majority(a, b, c) + x[k + 4] + Round2Constant, Round2Shifts[1]);
    c = std::rotl(c + Majority(d, a, b) + x[k + 8] + Round2Constant, Round2Shifts[2]);
    b = std::rotl(b + Majority(c, d, a) + x[k + 12] + Round2Constant, Round2Shifts[3]);
  }

  // The third round takes them in bit-reversed order: 0, 8, 4, 12, 2, 10, ...
  static constexpr int Round3Shifts[4] = {3, 9, 11, 15};
  static constexpr int Round3Starts[4] = {0, 2, 1, 3};
  for (int group = 0; group < 4; ++group) {
    const int k = Round3Starts[group];
    a = std::rotl(a + Parity(b, c, d) + x[k] + Round3Constant, Round3Shifts[0]);
    d = std::rotl(d + Parity(a, b, c) + x[k + 8] + Round3Constant, Round3Shifts[1]);
    c = std::rotl(c + Parity(d, a, b) + x[k + 4] + Round3Constant, Round3Shifts[2]);
    b = std::rotl(b + Parity(c, d, a) + x[k + 12] + Round3Constant, Round3Shifts[3]);
  }

  StateWords[0] += a;
  StateWords[1] += b;
  StateWords[2] += c;
  StateWords[3] += d;
}

}  // namespace hsum
