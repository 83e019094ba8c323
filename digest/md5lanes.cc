// md5lanes.cc - the AVX2 and AVX-512 lane kernels, their choice at run time and the lane scheduler.
#include "digest/md5lanes.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "digest/idhash.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HSUM_MD5_LANES_X86 1
#else
#define HSUM_MD5_LANES_X86 0
#endif

namespace hsum {
namespace {

// What the lanes that a call leaves unused compress; their states are not kept.
constexpr std::uint8_t DummyBlock[Md5BlockSize] = {};

// Compresses one block into each of the kernel's lanes from first on, and
// keeps the new states of the first count of them (count is at least 1 and
// at most the kernel's width). blocks holds a valid pointer for every lane of
// the kernel: the caller fills the lanes it does not use with a dummy.
using TLaneKernel = void (*)(TMd5LaneStates& states, std::size_t first, std::size_t count,
                             const std::uint8_t* const* blocks);

// The project's own scalar compression, on a lane's state and block: a single
// message gains nothing from vectors.
class TScalarLane final : public TIdHashMessageDigest5 {
 public:
  void Compress(TMd5LaneStates& states, std::size_t lane, const std::uint8_t* block) {
    std::memcpy(BlockBuffer.data(), block, Md5BlockSize);
    for (std::size_t k = 0; k < 4; ++k) StateWords[k] = states.Words[k][lane];
    TIdHashMessageDigest5::TransformBlock();
    for (std::size_t k = 0; k < 4; ++k) states.Words[k][lane] = StateWords[k];
  }
};

#if HSUM_MD5_LANES_X86

// The 64 steps: round function, state words in the order the step takes them,
// message word, rotation, and the integer part of 2^32 * |sin(i)|.
#define HSUM_MD5_LANE_STEPS(STEP)         \
  STEP(F, a, b, c, d, 0, 7, 0xd76aa478)   \
  STEP(F, d, a, b, c, 1, 12, 0xe8c7b756)  \
  STEP(F, c, d, a, b, 2, 17, 0x242070db)  \
  STEP(F, b, c, d, a, 3, 22, 0xc1bdceee)  \
  STEP(F, a, b, c, d, 4, 7, 0xf57c0faf)   \
  STEP(F, d, a, b, c, 5, 12, 0x4787c62a)  \
  STEP(F, c, d, a, b, 6, 17, 0xa8304613)  \
  STEP(F, b, c, d, a, 7, 22, 0xfd469501)  \
  STEP(F, a, b, c, d, 8, 7, 0x698098d8)   \
  STEP(F, d, a, b, c, 9, 12, 0x8b44f7af)  \
  STEP(F, c, d, a, b, 10, 17, 0xffff5bb1) \
  STEP(F, b, c, d, a, 11, 22, 0x895cd7be) \
  STEP(F, a, b, c, d, 12, 7, 0x6b901122)  \
  STEP(F, d, a, b, c, 13, 12, 0xfd987193) \
  STEP(F, c, d, a, b, 14, 17, 0xa679438e) \
  STEP(F, b, c, d, a, 15, 22, 0x49b40821) \
  STEP(G, a, b, c, d, 1, 5, 0xf61e2562)   \
  STEP(G, d, a, b, c, 6, 9, 0xc040b340)   \
  STEP(G, c, d, a, b, 11, 14, 0x265e5a51) \
  STEP(G, b, c, d, a, 0, 20, 0xe9b6c7aa)  \
  STEP(G, a, b, c, d, 5, 5, 0xd62f105d)   \
  STEP(G, d, a, b, c, 10, 9, 0x02441453)  \
  STEP(G, c, d, a, b, 15, 14, 0xd8a1e681) \
  STEP(G, b, c, d, a, 4, 20, 0xe7d3fbc8)  \
  STEP(G, a, b, c, d, 9, 5, 0x21e1cde6)   \
  STEP(G, d, a, b, c, 14, 9, 0xc33707d6)  \
  STEP(G, c, d, a, b, 3, 14, 0xf4d50d87)  \
  STEP(G, b, c, d, a, 8, 20, 0x455a14ed)  \
  STEP(G, a, b, c, d, 13, 5, 0xa9e3e905)  \
  STEP(G, d, a, b, c, 2, 9, 0xfcefa3f8)   \
  STEP(G, c, d, a, b, 7, 14, 0x676f02d9)  \
  STEP(G, b, c, d, a, 12, 20, 0x8d2a4c8a) \
  STEP(H, a, b, c, d, 5, 4, 0xfffa3942)   \
  STEP(H, d, a, b, c, 8, 11, 0x8771f681)  \
  STEP(H, c, d, a, b, 11, 16, 0x6d9d6122) \
  STEP(H, b, c, d, a, 14, 23, 0xfde5380c) \
  STEP(H, a, b, c, d, 1, 4, 0xa4beea44)   \
  STEP(H, d, a, b, c, 4, 11, 0x4bdecfa9)  \
  STEP(H, c, d, a, b, 7, 16, 0xf6bb4b60)  \
  STEP(H, b, c, d, a, 10, 23, 0xbebfbc70) \
  STEP(H, a, b, c, d, 13, 4, 0x289b7ec6)  \
  STEP(H, d, a, b, c, 0, 11, 0xeaa127fa)  \
  STEP(H, c, d, a, b, 3, 16, 0xd4ef3085)  \
  STEP(H, b, c, d, a, 6, 23, 0x04881d05)  \
  STEP(H, a, b, c, d, 9, 4, 0xd9d4d039)   \
  STEP(H, d, a, b, c, 12, 11, 0xe6db99e5) \
  STEP(H, c, d, a, b, 15, 16, 0x1fa27cf8) \
  STEP(H, b, c, d, a, 2, 23, 0xc4ac5665)  \
  STEP(I, a, b, c, d, 0, 6, 0xf4292244)   \
  STEP(I, d, a, b, c, 7, 10, 0x432aff97)  \
  STEP(I, c, d, a, b, 14, 15, 0xab9423a7) \
  STEP(I, b, c, d, a, 5, 21, 0xfc93a039)  \
  STEP(I, a, b, c, d, 12, 6, 0x655b59c3)  \
  STEP(I, d, a, b, c, 3, 10, 0x8f0ccc92)  \
  STEP(I, c, d, a, b, 10, 15, 0xffeff47d) \
  STEP(I, b, c, d, a, 1, 21, 0x85845dd1)  \
  STEP(I, a, b, c, d, 8, 6, 0x6fa87e4f)   \
  STEP(I, d, a, b, c, 15, 10, 0xfe2ce6e0) \
  STEP(I, c, d, a, b, 6, 15, 0xa3014314)  \
  STEP(I, b, c, d, a, 13, 21, 0x4e0811a1) \
  STEP(I, a, b, c, d, 4, 6, 0xf7537e82)   \
  STEP(I, d, a, b, c, 11, 10, 0xbd3af235) \
  STEP(I, c, d, a, b, 2, 15, 0x2ad7d2bb)  \
  STEP(I, b, c, d, a, 9, 21, 0xeb86d391)

#define HSUM_MD5_CONSTANT(function, a, b, c, d, word, shift, constant) constant,
constexpr std::uint32_t RoundConstants[] = {HSUM_MD5_LANE_STEPS(HSUM_MD5_CONSTANT)};
#undef HSUM_MD5_CONSTANT

enum TRoundFunction { rfF, rfG, rfH, rfI };

// Helpers are inlined into the kernels, which have the same target; a helper
// without the target would not compile its intrinsics (lambdas do not inherit
// it either, hence none here).
#define HSUM_AVX2 __attribute__((target("avx2")))
#define HSUM_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#define HSUM_AVX512 __attribute__((target("avx512f")))
#define HSUM_AVX512_INLINE __attribute__((target("avx512f"), always_inline)) inline

// Ends what the compiler may regroup in a sum. Without it, GCC turns
// (a + x + t) + f into (a + x) + (t + f), which puts two additions instead of
// one behind f, on the chain that waits for the newest word.
HSUM_AVX2_INLINE void SettleSum(__m256i& sum) { __asm__("" : "+v"(sum)); }
HSUM_AVX512_INLINE void SettleSum(__m512i& sum) { __asm__("" : "+v"(sum)); }

// The round constants, read from memory where a broadcast costs a load and no
// arithmetic unit: as constants, GCC builds each one in a general register and
// moves it over, an extra operation per step.
HSUM_AVX2_INLINE const std::uint32_t* OpaqueRoundConstants() {
  const std::uint32_t* constants = RoundConstants;
  __asm__("" : "+r"(constants));
  return constants;
}

// The 16 bytes at offset from a lane's data.
template <class TData>
HSUM_AVX2_INLINE __m128i LoadQuarter(TData* data, std::size_t offset) {
  return _mm_loadu_si128(
      reinterpret_cast<const __m128i*>(reinterpret_cast<const std::uint8_t*>(data) + offset));
}

// --- AVX2: groups of 8 lanes -------------------------------------------------

// A 4x4 transposition of 32-bit words inside each 128-bit half: word r of
// in[k] becomes word k of out[r].
HSUM_AVX2_INLINE void TransposeQuarters(const __m256i* in, __m256i* out) {
  const __m256i low01 = _mm256_unpacklo_epi32(in[0], in[1]);
  const __m256i high01 = _mm256_unpackhi_epi32(in[0], in[1]);
  const __m256i low23 = _mm256_unpacklo_epi32(in[2], in[3]);
  const __m256i high23 = _mm256_unpackhi_epi32(in[2], in[3]);
  out[0] = _mm256_unpacklo_epi64(low01, low23);
  out[1] = _mm256_unpackhi_epi64(low01, low23);
  out[2] = _mm256_unpacklo_epi64(high01, high23);
  out[3] = _mm256_unpackhi_epi64(high01, high23);
}

// Word r of the 16 bytes at offset of lane l's data into lane l of out[r], for
// 8 lanes. Each vector takes lanes k and k + 4 whole, by a load and an insert
// that need no shuffle unit, and one transposition inside the halves puts the
// words in lane order: shuffles cost less than gathers.
template <class TData>
HSUM_AVX2_INLINE void LoadLanes8(TData* const* lanes, std::size_t offset, __m256i* out) {
  __m256i pairs[4];
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    pairs[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(LoadQuarter(lanes[k], offset)),
                                       LoadQuarter(lanes[k + 4], offset), 1);
  }
  TransposeQuarters(pairs, out);
}

template <int Shift>
HSUM_AVX2_INLINE __m256i Rotate8(__m256i v) {
  // A rotation by 16 swaps the halves of each word: one byte shuffle instead
  // of two shifts and an or.
  if constexpr (Shift == 16) {
    const __m256i swapHalves =
        _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4,
                         5, 10, 11, 8, 9, 14, 15, 12, 13);
    return _mm256_shuffle_epi8(v, swapHalves);
  } else {
    return _mm256_or_si256(_mm256_slli_epi32(v, Shift), _mm256_srli_epi32(v, 32 - Shift));
  }
}

// a + f(b, c, d), with every part that waits only for the older words c and d
// done first, as in the scalar steps: b is the newest word.
template <TRoundFunction Function>
HSUM_AVX2_INLINE __m256i AddRoundFunction8(__m256i a, __m256i b, __m256i c, __m256i d) {
  if constexpr (Function == rfF) {
    return _mm256_add_epi32(a, _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d))));
  } else if constexpr (Function == rfG) {
    // The two terms have no bit in common, so they can be added one by one.
    return _mm256_add_epi32(_mm256_add_epi32(a, _mm256_andnot_si256(d, c)), _mm256_and_si256(d, b));
  } else if constexpr (Function == rfH) {
    return _mm256_add_epi32(a, _mm256_xor_si256(b, _mm256_xor_si256(c, d)));
  } else {
    const __m256i notD = _mm256_xor_si256(d, _mm256_set1_epi32(-1));
    return _mm256_add_epi32(a, _mm256_xor_si256(c, _mm256_or_si256(b, notD)));
  }
}

// One step in every group: a = b + ((a + f(b, c, d) + x + t) <<< s).
template <int Groups, TRoundFunction Function, int Shift>
HSUM_AVX2_INLINE void Step8(__m256i* a, const __m256i* b, const __m256i* c, const __m256i* d,
                            const __m256i (*x)[16], int word, std::uint32_t constant) {
  const __m256i t = _mm256_set1_epi32(static_cast<int>(constant));
#pragma GCC unroll 8
  for (int g = 0; g < Groups; ++g) {
    // The message word and the constant go into a, the oldest word, before
    // anything waits for b.
    a[g] = _mm256_add_epi32(a[g], _mm256_add_epi32(x[g][word], t));
    SettleSum(a[g]);
    a[g] = AddRoundFunction8<Function>(a[g], b[g], c[g], d[g]);
    a[g] = _mm256_add_epi32(Rotate8<Shift>(a[g]), b[g]);
  }
}

#define HSUM_MD5_STEP8(function, a, b, c, d, word, shift, constant) \
  Step8<Groups, rf##function, shift>(a, b, c, d, x, word, *constants++);

template <int Groups>
HSUM_AVX2 void CompressLanes8(TMd5LaneStates& states, std::size_t first, std::size_t count,
                              const std::uint8_t* const* blocks) {
  __m256i x[Groups][16];
  __m256i start[Groups][4];
  __m256i a[Groups], b[Groups], c[Groups], d[Groups];
#pragma GCC unroll 8
  for (int g = 0; g < Groups; ++g) {
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) LoadLanes8(blocks + 8 * g, 16 * q, &x[g][4 * q]);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      start[g][k] = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(states.Words[k].data() + first + 8 * g));
    }
    a[g] = start[g][0];
    b[g] = start[g][1];
    c[g] = start[g][2];
    d[g] = start[g][3];
  }
  const std::uint32_t* constants = OpaqueRoundConstants();
  HSUM_MD5_LANE_STEPS(HSUM_MD5_STEP8)
  const __m256i laneNumbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
#pragma GCC unroll 8
  for (int g = 0; g < Groups; ++g) {
    // Lanes past count keep their states.
    const __m256i keep =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count) - 8 * g), laneNumbers);
    const __m256i words[4] = {a[g], b[g], c[g], d[g]};
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const __m256i sum = _mm256_add_epi32(words[k], start[g][k]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(states.Words[k].data() + first + 8 * g),
                          _mm256_blendv_epi8(start[g][k], sum, keep));
    }
  }
}

#undef HSUM_MD5_STEP8

// --- AVX-512: groups of 16 lanes ---------------------------------------------

// GCC 12's unmasked forms of the unpacks and the rotation pass an "undefined" vector that
// -Wuninitialized flags once they are inlined; the masked forms with every lane chosen compile to
// the same instructions.
constexpr __mmask16 AllWords = 0xFFFF;
constexpr __mmask8 AllPairs = 0xFF;

// As TransposeQuarters, inside each 128-bit quarter.
HSUM_AVX512_INLINE void TransposeQuarters(const __m512i* in, __m512i* out) {
  const __m512i low01 = _mm512_mask_unpacklo_epi32(in[0], AllWords, in[0], in[1]);
  const __m512i high01 = _mm512_mask_unpackhi_epi32(in[0], AllWords, in[0], in[1]);
  const __m512i low23 = _mm512_mask_unpacklo_epi32(in[2], AllWords, in[2], in[3]);
  const __m512i high23 = _mm512_mask_unpackhi_epi32(in[2], AllWords, in[2], in[3]);
  out[0] = _mm512_mask_unpacklo_epi64(low01, AllPairs, low01, low23);
  out[1] = _mm512_mask_unpackhi_epi64(low01, AllPairs, low01, low23);
  out[2] = _mm512_mask_unpacklo_epi64(high01, AllPairs, high01, high23);
  out[3] = _mm512_mask_unpackhi_epi64(high01, AllPairs, high01, high23);
}

// As LoadLanes8 for 16 lanes: vector k takes lanes k, k + 4, k + 8, k + 12.
template <class TData>
HSUM_AVX512_INLINE void LoadLanes16(TData* const* lanes, std::size_t offset, __m512i* out) {
  __m512i quads[4];
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    __m512i v = _mm512_castsi128_si512(LoadQuarter(lanes[k], offset));
    v = _mm512_inserti32x4(v, LoadQuarter(lanes[k + 4], offset), 1);
    v = _mm512_inserti32x4(v, LoadQuarter(lanes[k + 8], offset), 2);
    quads[k] = _mm512_inserti32x4(v, LoadQuarter(lanes[k + 12], offset), 3);
  }
  TransposeQuarters(quads, out);
}

// The truth table of a round function as ternary logic takes it: the table's
// bit (b c d) is f of those bits, so f of the words 0xF0, 0xCC, 0xAA.
constexpr int TernaryTable(TRoundFunction function) {
  constexpr unsigned b = 0xF0, c = 0xCC, d = 0xAA;
  const unsigned table = function == rfF   ? (b & c) | (~b & d)
                         : function == rfG ? (b & d) | (c & ~d)
                         : function == rfH ? b ^ c ^ d
                                           : c ^ (b | ~d);
  return static_cast<int>(table & 0xFF);
}

template <int Groups, TRoundFunction Function, int Shift>
HSUM_AVX512_INLINE void Step16(__m512i* a, const __m512i* b, const __m512i* c, const __m512i* d,
                               const __m512i (*x)[16], int word, std::uint32_t constant) {
  const __m512i t = _mm512_set1_epi32(static_cast<int>(constant));
#pragma GCC unroll 8
  for (int g = 0; g < Groups; ++g) {
    a[g] = _mm512_add_epi32(a[g], _mm512_add_epi32(x[g][word], t));
    SettleSum(a[g]);
    a[g] =
        _mm512_add_epi32(a[g], _mm512_ternarylogic_epi32(b[g], c[g], d[g], TernaryTable(Function)));
    a[g] = _mm512_add_epi32(_mm512_mask_rol_epi32(a[g], AllWords, a[g], Shift), b[g]);
  }
}

#define HSUM_MD5_STEP16(function, a, b, c, d, word, shift, constant) \
  Step16<Groups, rf##function, shift>(a, b, c, d, x, word, *constants++);

template <int Groups>
HSUM_AVX512 void CompressLanes16(TMd5LaneStates& states, std::size_t first, std::size_t count,
                                 const std::uint8_t* const* blocks) {
  __m512i x[Groups][16];
  __m512i start[Groups][4];
  __m512i a[Groups], b[Groups], c[Groups], d[Groups];
#pragma GCC unroll 8
  for (int g = 0; g < Groups; ++g) {
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) LoadLanes16(blocks + 16 * g, 16 * q, &x[g][4 * q]);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      start[g][k] = _mm512_loadu_si512(states.Words[k].data() + first + 16 * g);
    }
    a[g] = start[g][0];
    b[g] = start[g][1];
    c[g] = start[g][2];
    d[g] = start[g][3];
  }
  const std::uint32_t* constants = OpaqueRoundConstants();
  HSUM_MD5_LANE_STEPS(HSUM_MD5_STEP16)
#pragma GCC unroll 8
  for (int g = 0; g < Groups; ++g) {
    // Lanes past count keep their states.
    const std::size_t lanes = std::min<std::size_t>(count - 16 * g, 16);
    const auto keep = static_cast<__mmask16>((1u << lanes) - 1);
    const __m512i words[4] = {a[g], b[g], c[g], d[g]};
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      _mm512_mask_storeu_epi32(states.Words[k].data() + first + 16 * g, keep,
                               _mm512_add_epi32(words[k], start[g][k]));
    }
  }
}

#undef HSUM_MD5_STEP16

// --- AVX-512 with lanes on the general registers -----------------------------

// One step as data, so that the paired kernel can take steps by number.
struct TStepParts {
  TRoundFunction Function;
  int Word;
  int Shift;
};

#define HSUM_MD5_PARTS(function, a, b, c, d, word, shift, constant) \
  TStepParts{rf##function, word, shift},
constexpr TStepParts StepTable[] = {HSUM_MD5_LANE_STEPS(HSUM_MD5_PARTS)};
#undef HSUM_MD5_PARTS

// Step number Step of a block on general registers: w holds the words A, B,
// C, D of the lane, which take the parts a, b, c, d in turn, as the vector
// steps do.
template <int Step>
HSUM_AVX512_INLINE void ScalarStep(std::uint32_t (&w)[4], const std::uint8_t* block) {
  constexpr TStepParts parts = StepTable[Step];
  constexpr int turn = Step % 4;
  std::uint32_t& a = w[(4 - turn) % 4];
  const std::uint32_t b = w[(5 - turn) % 4];
  const std::uint32_t c = w[(6 - turn) % 4];
  const std::uint32_t d = w[(7 - turn) % 4];
  std::uint32_t word;
  // The kernels run on x86 only, whose words are little-endian as MD5's are.
  std::memcpy(&word, block + 4 * parts.Word, sizeof word);
  std::uint32_t sum = a + word + RoundConstants[Step];
  // As in the vector steps: what waits for the newest word b comes last.
  if constexpr (parts.Function == rfG) sum += c & ~d;
  __asm__("" : "+r"(sum));
  if constexpr (parts.Function == rfF) {
    sum += d ^ (b & (c ^ d));
  } else if constexpr (parts.Function == rfG) {
    sum += b & d;
  } else if constexpr (parts.Function == rfH) {
    sum += b ^ c ^ d;
  } else {
    sum += c ^ (b | ~d);
  }
  a = b + std::rotl(sum, parts.Shift);
}

// What the paired kernel works on: one group of 16 vector lanes, and Pairs
// lanes on general registers that take two blocks in the time the group takes
// one.
template <int Pairs>
struct TPairedWork {
  __m512i Vector[4];
  __m512i Words[16];
  std::uint32_t Scalar[Pairs][4];
  std::uint32_t Start[Pairs][4];
  const std::uint8_t* Block[Pairs];
  const std::uint8_t* Next[Pairs];
};

// Vector step n, and the general-register steps 2n and 2n + 1 of the two
// blocks taken as one run of 128 steps: the first block is added into the
// state when step 64 comes.
template <int Pairs, int Step>
HSUM_AVX512_INLINE void PairedStep(TPairedWork<Pairs>& work, const std::uint32_t* constants) {
  constexpr TStepParts parts = StepTable[Step];
  constexpr int turn = Step % 4;
  __m512i* v = work.Vector;
  Step16<1, parts.Function, parts.Shift>(&v[(4 - turn) % 4], &v[(5 - turn) % 4], &v[(6 - turn) % 4],
                                         &v[(7 - turn) % 4], &work.Words, parts.Word,
                                         constants[Step]);
#pragma GCC unroll 2
  for (int j = 0; j < Pairs; ++j) {
    if constexpr (Step == 32) {
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) work.Start[j][k] = work.Scalar[j][k] += work.Start[j][k];
      work.Block[j] = work.Next[j];
    }
    ScalarStep<(2 * Step) % 64>(work.Scalar[j], work.Block[j]);
    ScalarStep<(2 * Step + 1) % 64>(work.Scalar[j], work.Block[j]);
  }
}

template <int Pairs, std::size_t... Step>
HSUM_AVX512_INLINE void PairedSteps(TPairedWork<Pairs>& work, const std::uint32_t* constants,
                                    std::index_sequence<Step...>) {
  (PairedStep<Pairs, static_cast<int>(Step)>(work, constants), ...);
}

// Compresses blocks[i] into lane i for i below count (at most 16 - Pairs),
// and into lane count + j the block first[j] and then second[j] (none when
// it is nullptr), for j below Pairs. blocks holds 16 valid pointers.
template <int Pairs>
HSUM_AVX512 void CompressPairedLanes16(TMd5LaneStates& states, std::size_t count,
                                       const std::uint8_t* const* blocks,
                                       const std::uint8_t* const* first,
                                       const std::uint8_t* const* second) {
  TPairedWork<Pairs> work;
  __m512i start[4];
#pragma GCC unroll 4
  for (int q = 0; q < 4; ++q) LoadLanes16(blocks, 16 * q, &work.Words[4 * q]);
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    start[k] = _mm512_loadu_si512(states.Words[k].data());
    work.Vector[k] = start[k];
  }
#pragma GCC unroll 2
  for (int j = 0; j < Pairs; ++j) {
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      work.Start[j][k] = work.Scalar[j][k] = states.Words[k][count + static_cast<std::size_t>(j)];
    }
    work.Block[j] = first[j];
    work.Next[j] = second[j] != nullptr ? second[j] : DummyBlock;
  }
  PairedSteps<Pairs>(work, OpaqueRoundConstants(), std::make_index_sequence<64>());
  const auto keep = static_cast<__mmask16>((1u << count) - 1);
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    _mm512_mask_storeu_epi32(states.Words[k].data(), keep,
                             _mm512_add_epi32(work.Vector[k], start[k]));
  }
#pragma GCC unroll 2
  for (int j = 0; j < Pairs; ++j) {
    // Without a second block the state after the first one stands.
    const bool both = second[j] != nullptr;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      states.Words[k][count + static_cast<std::size_t>(j)] =
          both ? work.Scalar[j][k] + work.Start[j][k] : work.Start[j][k];
    }
  }
}

#undef HSUM_MD5_LANE_STEPS

// As many groups as measured fastest. One group waits for its own previous
// step; more groups than these gained at most a few percent in the
// compression alone and lost more in whole messages, whose lanes then read
// from more places in memory at once.
constexpr TLaneKernel Avx2Kernels[] = {CompressLanes8<1>, CompressLanes8<2>, CompressLanes8<3>};
constexpr TLaneKernel Avx512Kernels[] = {CompressLanes16<1>, CompressLanes16<2>};

// PairedKernels[p - 1] for p lanes on the general registers.
using TPairedKernel = void (*)(TMd5LaneStates& states, std::size_t count,
                               const std::uint8_t* const* blocks, const std::uint8_t* const* first,
                               const std::uint8_t* const* second);
constexpr TPairedKernel PairedKernels[] = {CompressPairedLanes16<1>, CompressPairedLanes16<2>};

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

// A kernel reads and writes whole groups of lanes from its first lane on,
// and the first lane of a call is a multiple of the width: every group must
// lie inside the state set.
static_assert(MaxLaneWidth % 16 == 0 && 8 * std::size(Avx2Kernels) <= MaxLaneWidth &&
              16 * std::size(Avx512Kernels) <= MaxLaneWidth);

#endif  // HSUM_MD5_LANES_X86

// What a level has: lanes per vector, and kernels[g - 1] for g groups of them.
struct TLevelKernels {
  std::size_t GroupLanes;
  std::span<const TLaneKernel> Kernels;
};

TLevelKernels KernelsOf(TSimdLevel level) {
#if HSUM_MD5_LANES_X86
  if (level == slAvx512) return {16, Avx512Kernels};
  if (level == slAvx2) return {8, Avx2Kernels};
#endif
  (void)level;
  return {1, {}};
}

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

TSimdLevel DetectSimdLevel() {
#if HSUM_MD5_LANES_X86
  // The run-time library fills in the processor's features in a constructor;
  // this may run before it, from another constructor.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return slAvx512;
  if (__builtin_cpu_supports("avx2")) return slAvx2;
#endif
  return slScalar;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lowerCase) {
  return text.size() == lowerCase.size() &&
         std::equal(text.begin(), text.end(), lowerCase.begin(), [](char t, char l) {
           return (t >= 'A' && t <= 'Z' ? static_cast<char>(t - 'A' + 'a') : t) == l;
         });
}

// Lets the messages in count lanes take turns in the paired lanes, one call
// after another: swaps each paired lane with one of the others, the next ones
// each time. turn carries the count from call to call; swap(a, b) exchanges
// what lanes a and b hold, their states included.
template <class TSwap>
void TakeTurnsInPairedLanes(TSimdLevel level, TLanePairing pairing, std::size_t count,
                            std::size_t& turn, const TSwap& swap) {
  const std::size_t firstPaired = count - PairedLanes(level, count, pairing);
  if (firstPaired == 0 || firstPaired == count) return;
  for (std::size_t lane = firstPaired; lane < count; ++lane) swap(lane, turn++ % firstPaired);
}

#if HSUM_MD5_LANES_X86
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
#endif  // HSUM_MD5_LANES_X86

// A message in memory, handed to the loop whole.
class TMemoryMessage final : public TLaneMessage {
 public:
  void Start(std::span<const std::uint8_t> bytes, TDigest& digest) {
    Bytes = bytes;
    Digest = &digest;
  }
  bool InLanes() const { return Digest != nullptr; }

  std::span<const std::uint8_t> ReadOn(std::uint64_t most) override {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(most, Bytes.size()));
    const std::span<const std::uint8_t> piece = Bytes.first(count);
    Bytes = Bytes.subspan(count);
    return piece;
  }
  void Compressed(std::uint64_t) override {}
  void Hashed(TDigest digest) override {
    *Digest = std::move(digest);
    Digest = nullptr;
  }
  // A message in memory always has its bytes.
  void Failed() override { Digest = nullptr; }

 private:
  std::span<const std::uint8_t> Bytes;
  TDigest* Digest = nullptr;
};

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
#if HSUM_MD5_LANES_X86
  if (BestSimdLevel() < slAvx512) return fastest;
  constexpr double Unmeasured = std::numeric_limits<double>::infinity();
  fastest = {Unmeasured, Unmeasured, Unmeasured};
  // What the blocks hold does not change how long a kernel takes.
  TMd5LaneStates states;
  std::array<const std::uint8_t*, 16> blocks;
  blocks.fill(DummyBlock);
  const auto vector = [&] { CompressLanes16<1>(states, 0, 1, blocks.data()); };
  const auto onePair = [&] {
    CompressPairedLanes16<1>(states, 1, blocks.data(), blocks.data(), blocks.data());
  };
  const auto twoPairs = [&] {
    CompressPairedLanes16<2>(states, 1, blocks.data(), blocks.data(), blocks.data());
  };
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
#endif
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
#if HSUM_MD5_LANES_X86
  // A paired lane needs a vector lane beside it, or the vector step runs for
  // nothing.
  if (std::min(level, BestSimdLevel()) != slAvx512 || count < 2 || count > MostLanesWithPairs) {
    return 0;
  }
  if (pairing == lpAlways) return std::min(count - 1, std::size(PairedKernels));
  return MeasuredPairs()[count];
#else
  (void)level;
  (void)count;
  (void)pairing;
  return 0;
#endif
}

void CompressLanes(TSimdLevel level, TMd5LaneStates& states, const std::uint8_t* const* blocks,
                   const std::uint8_t* const* following, std::size_t count, TLanePairing pairing) {
  const std::size_t paired = PairedLanes(level, count, pairing);
  if (paired == 0) {
    CompressLanes(level, states, blocks, count);
    return;
  }
#if HSUM_MD5_LANES_X86
  const std::size_t vector = count - paired;
  std::array<const std::uint8_t*, 16> padded;
  std::copy_n(blocks, vector, padded.begin());
  std::fill(padded.begin() + vector, padded.end(), DummyBlock);
  PairedKernels[paired - 1](states, vector, padded.data(), blocks + vector, following + vector);
#endif
}

TMd5LaneLoop::TMd5LaneLoop(TSimdLevel level, TLanePairing pairing)
    : Level(level), Pairing(pairing), LaneCount(LaneWidth(level)) {
  for (std::size_t i = 0; i < MaxLaneWidth; ++i) Lanes[i] = &Records[i];
}

void TMd5LaneLoop::Add(TLaneMessage& message, std::uint64_t size) {
  if (Active == LaneCount) throw std::length_error("TMd5LaneLoop: every lane is taken");
  TLane& lane = *Lanes[Active];
  lane.Message = &message;
  lane.Size = size;
  lane.Read = lane.Compressed = 0;
  lane.Piece = nullptr;
  lane.PieceStart = lane.PieceEnd = 0;
  lane.TailBlocks = lane.TailDone = 0;
  States.Start(Active);
  ++Active;
}

void TMd5LaneLoop::Step() {
  TakeTurnsInPairedLanes(Level, Pairing, Active, Turn, [this](std::size_t a, std::size_t b) {
    std::swap(Lanes[a], Lanes[b]);
    States.Swap(a, b);
  });
  for (std::size_t i = 0; i < Active;) {
    Blocks[i] = NextBlock(*Lanes[i]);
    if (Blocks[i] != nullptr) {
      ++i;
      continue;
    }
    // The last lane's message moves into lane i, which is looked at again.
    TLaneMessage& failed = *Lanes[i]->Message;
    Remove(i);
    failed.Failed();
  }
  const std::size_t firstPaired = Active - PairedLanes(Level, Active, Pairing);
  for (std::size_t i = firstPaired; i < Active; ++i) Following[i] = FollowingBlock(*Lanes[i]);
  CompressLanes(Level, States, Blocks.data(), Following.data(), Active, Pairing);
  // From the last lane down, so that a finished lane takes the last lane's
  // message, which is already counted.
  for (std::size_t i = Active; i-- > 0;) {
    TLane& lane = *Lanes[i];
    const bool tookTwo = i >= firstPaired && Following[i] != nullptr;
    if (!Advance(lane) && !(tookTwo && Advance(lane))) continue;
    TLaneMessage& hashed = *lane.Message;
    TDigest digest = States.Digest(i);
    Remove(i);
    hashed.Hashed(std::move(digest));
  }
}

const std::uint8_t* TMd5LaneLoop::NextBlock(TLane& lane) {
  if (lane.TailBlocks == 0) {
    if (lane.PieceEnd - lane.PieceStart < Md5BlockSize && lane.Read < lane.Size && !ReadOn(lane)) {
      return nullptr;
    }
    if (lane.PieceEnd - lane.PieceStart >= Md5BlockSize) return lane.Piece + lane.PieceStart;
    lane.TailBlocks = BuildPaddedTail({lane.Piece + lane.PieceStart, lane.Piece + lane.PieceEnd},
                                      lane.Size, lane.Tail);
  }
  return lane.Tail.data() + lane.TailDone * Md5BlockSize;
}

bool TMd5LaneLoop::ReadOn(TLane& lane) {
  std::size_t rest = lane.PieceEnd - lane.PieceStart;
  if (rest == 0) {
    const std::span<const std::uint8_t> piece = lane.Message->ReadOn(lane.Size - lane.Read);
    if (piece.empty()) return false;
    lane.Read += piece.size();
    lane.Piece = piece.data();
    lane.PieceStart = 0;
    lane.PieceEnd = piece.size();
    if (lane.PieceEnd >= Md5BlockSize || lane.Read == lane.Size) return true;
    rest = lane.PieceEnd;
  }
  // The rest may already stand in Joined, further on.
  std::memmove(lane.Joined.data(), lane.Piece + lane.PieceStart, rest);
  while (rest < Md5BlockSize && lane.Read < lane.Size) {
    const std::span<const std::uint8_t> more =
        lane.Message->ReadOn(std::min<std::uint64_t>(Md5BlockSize - rest, lane.Size - lane.Read));
    if (more.empty()) return false;
    std::memcpy(lane.Joined.data() + rest, more.data(), more.size());
    rest += more.size();
    lane.Read += more.size();
  }
  lane.Piece = lane.Joined.data();
  lane.PieceStart = 0;
  lane.PieceEnd = rest;
  return true;
}

const std::uint8_t* TMd5LaneLoop::FollowingBlock(const TLane& lane) {
  if (lane.TailBlocks == 0) {
    const bool both = lane.PieceEnd - lane.PieceStart >= 2 * Md5BlockSize;
    return both ? lane.Piece + lane.PieceStart + Md5BlockSize : nullptr;
  }
  return lane.TailBlocks - lane.TailDone == 2 ? lane.Tail.data() + Md5BlockSize : nullptr;
}

bool TMd5LaneLoop::Advance(TLane& lane) {
  if (lane.TailBlocks == 0) {
    lane.PieceStart += Md5BlockSize;
    lane.Compressed += Md5BlockSize;
    if (lane.Compressed % LaneProgressBytes == 0) lane.Message->Compressed(lane.Compressed);
    return false;
  }
  return ++lane.TailDone == lane.TailBlocks;
}

void TMd5LaneLoop::Remove(std::size_t i) {
  const std::size_t last = --Active;
  if (i == last) return;
  std::swap(Lanes[i], Lanes[last]);
  States.Copy(last, i);
}

std::vector<TDigest> DigestMessages(TSimdLevel level,
                                    std::span<const std::span<const std::uint8_t>> messages,
                                    TLanePairing pairing) {
  std::vector<TDigest> digests(messages.size());
  TMd5LaneLoop loop(level, pairing);
  // A message leaves its record free when it ends.
  std::array<TMemoryMessage, MaxLaneWidth> records;
  std::size_t next = 0;
  for (;;) {
    for (TMemoryMessage& record : records) {
      if (next == messages.size() || loop.Count() == loop.Width()) break;
      if (record.InLanes()) continue;
      record.Start(messages[next], digests[next]);
      loop.Add(record, messages[next].size());
      ++next;
    }
    if (loop.Count() == 0) return digests;
    loop.Step();
  }
}

}  // namespace hsum
