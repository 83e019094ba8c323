// md5kernels.cc - the AVX2 and AVX-512 lane kernels, compiled for their instruction sets function
// by function.
#include "digest/md5kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "digest/md5steps.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HSUM_MD5_LANES_X86 1
#else
#define HSUM_MD5_LANES_X86 0
#endif

namespace hsum {
namespace {

#if HSUM_MD5_LANES_X86

#define HSUM_MD5_CONSTANT(function, a, b, c, d, word, shift, constant) constant,
constexpr std::uint32_t RoundConstants[] = {HSUM_MD5_STEPS(HSUM_MD5_CONSTANT)};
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
  HSUM_MD5_STEPS(HSUM_MD5_STEP8)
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
  HSUM_MD5_STEPS(HSUM_MD5_STEP16)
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
constexpr TStepParts StepTable[] = {HSUM_MD5_STEPS(HSUM_MD5_PARTS)};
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

// As many groups as measured fastest. One group waits for its own previous
// step; more groups than these gained at most a few percent in the
// compression alone and lost more in whole messages, whose lanes then read
// from more places in memory at once.
constexpr TLaneKernel Avx2Kernels[] = {CompressLanes8<1>, CompressLanes8<2>, CompressLanes8<3>};
constexpr TLaneKernel Avx512Kernels[] = {CompressLanes16<1>, CompressLanes16<2>};

constexpr TPairedKernel Avx512PairedKernels[] = {CompressPairedLanes16<1>,
                                                 CompressPairedLanes16<2>};

// A kernel reads and writes whole groups of lanes from its first lane on,
// and the first lane of a call is a multiple of the width: every group must
// lie inside the state set.
static_assert(MaxLaneWidth % 16 == 0 && 8 * std::size(Avx2Kernels) <= MaxLaneWidth &&
              16 * std::size(Avx512Kernels) <= MaxLaneWidth);

#endif  // HSUM_MD5_LANES_X86

}  // namespace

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

TLevelKernels KernelsOf(TSimdLevel level) {
#if HSUM_MD5_LANES_X86
  if (level == slAvx512) return {16, Avx512Kernels};
  if (level == slAvx2) return {8, Avx2Kernels};
#endif
  (void)level;
  return {1, {}};
}

std::span<const TPairedKernel> PairedKernelsOf(TSimdLevel level) {
#if HSUM_MD5_LANES_X86
  if (level == slAvx512) return Avx512PairedKernels;
#endif
  (void)level;
  return {};
}

}  // namespace hsum
