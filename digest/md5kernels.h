// md5kernels.h - the SIMD kernels that compress the MD5 lanes, for their choice at run time.
//
// Each kernel is compiled for its instruction set alone and may run only on a
// processor that has it: DetectSimdLevel says which, and the lanes' dispatch
// (md5dispatch.cc) never asks for more. On a processor that is not x86 there
// are none.
#ifndef HSUM_DIGEST_MD5KERNELS_H_
#define HSUM_DIGEST_MD5KERNELS_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "digest/md5block.h"
#include "digest/md5lanes.h"

namespace hsum {

// What the lanes that a call leaves unused compress; their states are not kept.
inline constexpr std::uint8_t DummyBlock[Md5BlockSize] = {};

// Compresses one block into each of the kernel's lanes from first on, and
// keeps the new states of the first count of them (count is at least 1 and
// at most the kernel's width). blocks holds a valid pointer for every lane of
// the kernel: the caller fills the lanes it does not use with a dummy.
using TLaneKernel = void (*)(TMd5LaneStates& states, std::size_t first, std::size_t count,
                             const std::uint8_t* const* blocks);

// What a level has: lanes per vector, and kernels[g - 1] for g groups of them.
struct TLevelKernels {
  std::size_t GroupLanes;
  std::span<const TLaneKernel> Kernels;
};

// The kernels of level: {1, none} for slScalar and where there are none.
TLevelKernels KernelsOf(TSimdLevel level);

// The vector lanes beside the paired ones: one group of AVX-512.
constexpr std::size_t PairedGroupLanes = 16;

// Compresses blocks[i] into lane i for i below count (at most
// PairedGroupLanes less the paired lanes), and into lane count + j the block
// first[j] and then second[j] (none when it is nullptr), for each paired lane
// j. blocks holds PairedGroupLanes valid pointers.
using TPairedKernel = void (*)(TMd5LaneStates& states, std::size_t count,
                               const std::uint8_t* const* blocks, const std::uint8_t* const* first,
                               const std::uint8_t* const* second);

// kernels[p - 1] for p lanes on the general registers beside the vector
// lanes of level: none below slAvx512.
std::span<const TPairedKernel> PairedKernelsOf(TSimdLevel level);

// The best level that the processor and its operating system support.
TSimdLevel DetectSimdLevel();

}  // namespace hsum

#endif  // HSUM_DIGEST_MD5KERNELS_H_
