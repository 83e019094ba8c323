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
#include "digest/md5steps.h"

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

#define HSUM_MD5_STEP(function, a, b, c, d, word, shift, constant) \
  HSUM_MD5_##function##_STEP(a, b, c, d, x##word, shift, constant)
  HSUM_MD5_STEPS(HSUM_MD5_STEP)
#undef HSUM_MD5_STEP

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
