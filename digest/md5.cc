// md5.cc - the MD5 compression function (RFC 1321), the hot loop of the program.
//
// MD5 is one long dependency chain: each step needs the result of the step
// before it. Everything here is arranged so that the work which does not
// depend on the newest state word (the message word, the round constant and
// whatever part of the round function the older words decide) is done while
// the previous step is still running, and only the few operations that need
// the newest word sit on the chain.
#include <bit>
#include <cstdint>

#include "digest/blockwords.h"
#include "digest/idhash.h"

namespace hsum {

// One step: a = b + ((a + f(b, c, d) + x + t) <<< s). x + t is added to a
// first, since a is the oldest word and ready long before b. Each round
// function adds b's share last.

// F(b, c, d) = (b & c) | (~b & d), written as a choice by b between c and d:
// c ^ d waits only for the older words.
#define HSUM_MD5_F_STEP(a, b, c, d, x, s, t) \
  a += (x) + (t);                            \
  a += (d) ^ ((b) & ((c) ^ (d)));            \
  a = std::rotl(a, s) + (b);

// G(b, c, d) = (b & d) | (c & ~d). The two terms have no bit in common, so
// they can be added one at a time, and the one without b goes in early.
#define HSUM_MD5_G_STEP(a, b, c, d, x, s, t) \
  a += (x) + (t);                            \
  a += ~(d) & (c);                           \
  a += (d) & (b);                            \
  a = std::rotl(a, s) + (b);

// H(b, c, d) = b ^ c ^ d: c ^ d is ready before b.
#define HSUM_MD5_H_STEP(a, b, c, d, x, s, t) \
  a += (x) + (t);                            \
  a += (b) ^ ((c) ^ (d));                    \
  a = std::rotl(a, s) + (b);

// I(b, c, d) = c ^ (b | ~d): ~d is ready before b.
#define HSUM_MD5_I_STEP(a, b, c, d, x, s, t) \
  a += (x) + (t);                            \
  a += (c) ^ ((b) | ~(d));                   \
  a = std::rotl(a, s) + (b);

void TIdHashMessageDigest5::TransformBlock() {
  // Each word is used once per round; reading the 16 words into locals once
  // per block keeps the byte assembly out of the steps.
  const std::uint8_t* block = BlockBuffer.data();
  const std::uint32_t x0 = LoadLittleEndian32(block + 0);
  const std::uint32_t x1 = LoadLittleEndian32(block + 4);
  const std::uint32_t x2 = LoadLittleEndian32(block + 8);
  const std::uint32_t x3 = LoadLittleEndian32(block + 12);
  const std::uint32_t x4 = LoadLittleEndian32(block + 16);
  const std::uint32_t x5 = LoadLittleEndian32(block + 20);
  const std::uint32_t x6 = LoadLittleEndian32(block + 24);
  const std::uint32_t x7 = LoadLittleEndian32(block + 28);
  const std::uint32_t x8 = LoadLittleEndian32(block + 32);
  const std::uint32_t x9 = LoadLittleEndian32(block + 36);
  const std::uint32_t x10 = LoadLittleEndian32(block + 40);
  const std::uint32_t x11 = LoadLittleEndian32(block + 44);
  const std::uint32_t x12 = LoadLittleEndian32(block + 48);
  const std::uint32_t x13 = LoadLittleEndian32(block + 52);
  const std::uint32_t x14 = LoadLittleEndian32(block + 56);
  const std::uint32_t x15 = LoadLittleEndian32(block + 60);

  std::uint32_t a = StateWords[0];
  std::uint32_t b = StateWords[1];
  std::uint32_t c = StateWords[2];
  std::uint32_t d = StateWords[3];

  // The round constants are the integer parts of 2^32 * |sin(i)|, i = 1..64.
  HSUM_MD5_F_STEP(a, b, c, d, x0, 7, 0xd76aa478)
  HSUM_MD5_F_STEP(d, a, b, c, x1, 12, 0xe8c7b756)
  HSUM_MD5_F_STEP(c, d, a, b, x2, 17, 0x242070db)
  HSUM_MD5_F_STEP(b, c, d, a, x3, 22, 0xc1bdceee)
  HSUM_MD5_F_STEP(a, b, c, d, x4, 7, 0xf57c0faf)
  HSUM_MD5_F_STEP(d, a, b, c, x5, 12, 0x4787c62a)
  HSUM_MD5_F_STEP(c, d, a, b, x6, 17, 0xa8304613)
  HSUM_MD5_F_STEP(b, c, d, a, x7, 22, 0xfd469501)
  HSUM_MD5_F_STEP(a, b, c, d, x8, 7, 0x698098d8)
  HSUM_MD5_F_STEP(d, a, b, c, x9, 12, 0x8b44f7af)
  HSUM_MD5_F_STEP(c, d, a, b, x10, 17, 0xffff5bb1)
  HSUM_MD5_F_STEP(b, c, d, a, x11, 22, 0x895cd7be)
  HSUM_MD5_F_STEP(a, b, c, d, x12, 7, 0x6b901122)
  HSUM_MD5_F_STEP(d, a, b, c, x13, 12, 0xfd987193)
  HSUM_MD5_F_STEP(c, d, a, b, x14, 17, 0xa679438e)
  HSUM_MD5_F_STEP(b, c, d, a, x15, 22, 0x49b40821)

  HSUM_MD5_G_STEP(a, b, c, d, x1, 5, 0xf61e2562)
  HSUM_MD5_G_STEP(d, a, b, c, x6, 9, 0xc040b340)
  HSUM_MD5_G_STEP(c, d, a, b, x11, 14, 0x265e5a51)
  HSUM_MD5_G_STEP(b, c, d, a, x0, 20, 0xe9b6c7aa)
  HSUM_MD5_G_STEP(a, b, c, d, x5, 5, 0xd62f105d)
  HSUM_MD5_G_STEP(d, a, b, c, x10, 9, 0x02441453)
  HSUM_MD5_G_STEP(c, d, a, b, x15, 14, 0xd8a1e681)
  HSUM_MD5_G_STEP(b, c, d, a, x4, 20, 0xe7d3fbc8)
  HSUM_MD5_G_STEP(a, b, c, d, x9, 5, 0x21e1cde6)
  HSUM_MD5_G_STEP(d, a, b, c, x14, 9, 0xc33707d6)
  HSUM_MD5_G_STEP(c, d, a, b, x3, 14, 0xf4d50d87)
  HSUM_MD5_G_STEP(b, c, d, a, x8, 20, 0x455a14ed)
  HSUM_MD5_G_STEP(a, b, c, d, x13, 5, 0xa9e3e905)
  HSUM_MD5_G_STEP(d, a, b, c, x2, 9, 0xfcefa3f8)
  HSUM_MD5_G_STEP(c, d, a, b, x7, 14, 0x676f02d9)
  HSUM_MD5_G_STEP(b, c, d, a, x12, 20, 0x8d2a4c8a)

  HSUM_MD5_H_STEP(a, b, c, d, x5, 4, 0xfffa3942)
  HSUM_MD5_H_STEP(d, a, b, c, x8, 11, 0x8771f681)
  HSUM_MD5_H_STEP(c, d, a, b, x11, 16, 0x6d9d6122)
  HSUM_MD5_H_STEP(b, c, d, a, x14, 23, 0xfde5380c)
  HSUM_MD5_H_STEP(a, b, c, d, x1, 4, 0xa4beea44)
  HSUM_MD5_H_STEP(d, a, b, c, x4, 11, 0x4bdecfa9)
  HSUM_MD5_H_STEP(c, d, a, b, x7, 16, 0xf6bb4b60)
  HSUM_MD5_H_STEP(b, c, d, a, x10, 23, 0xbebfbc70)
  HSUM_MD5_H_STEP(a, b, c, d, x13, 4, 0x289b7ec6)
  HSUM_MD5_H_STEP(d, a, b, c, x0, 11, 0xeaa127fa)
  HSUM_MD5_H_STEP(c, d, a, b, x3, 16, 0xd4ef3085)
  HSUM_MD5_H_STEP(b, c, d, a, x6, 23, 0x04881d05)
  HSUM_MD5_H_STEP(a, b, c, d, x9, 4, 0xd9d4d039)
  HSUM_MD5_H_STEP(d, a, b, c, x12, 11, 0xe6db99e5)
  HSUM_MD5_H_STEP(c, d, a, b, x15, 16, 0x1fa27cf8)
  HSUM_MD5_H_STEP(b, c, d, a, x2, 23, 0xc4ac5665)

  HSUM_MD5_I_STEP(a, b, c, d, x0, 6, 0xf4292244)
  HSUM_MD5_I_STEP(d, a, b, c, x7, 10, 0x432aff97)
  HSUM_MD5_I_STEP(c, d, a, b, x14, 15, 0xab9423a7)
  HSUM_MD5_I_STEP(b, c, d, a, x5, 21, 0xfc93a039)
  HSUM_MD5_I_STEP(a, b, c, d, x12, 6, 0x655b59c3)
  HSUM_MD5_I_STEP(d, a, b, c, x3, 10, 0x8f0ccc92)
  HSUM_MD5_I_STEP(c, d, a, b, x10, 15, 0xffeff47d)
  HSUM_MD5_I_STEP(b, c, d, a, x1, 21, 0x85845dd1)
  HSUM_MD5_I_STEP(a, b, c, d, x8, 6, 0x6fa87e4f)
  HSUM_MD5_I_STEP(d, a, b, c, x15, 10, 0xfe2ce6e0)
  HSUM_MD5_I_STEP(c, d, a, b, x6, 15, 0xa3014314)
  HSUM_MD5_I_STEP(b, c, d, a, x13, 21, 0x4e0811a1)
  HSUM_MD5_I_STEP(a, b, c, d, x4, 6, 0xf7537e82)
  HSUM_MD5_I_STEP(d, a, b, c, x11, 10, 0xbd3af235)
  HSUM_MD5_I_STEP(c, d, a, b, x2, 15, 0x2ad7d2bb)
  HSUM_MD5_I_STEP(b, c, d, a, x9, 21, 0xeb86d391)

  StateWords[0] += a;
  StateWords[1] += b;
  StateWords[2] += c;
  StateWords[3] += d;
}

#undef HSUM_MD5_F_STEP
#undef HSUM_MD5_G_STEP
#undef HSUM_MD5_H_STEP
#undef HSUM_MD5_I_STEP

}  // namespace hsum
