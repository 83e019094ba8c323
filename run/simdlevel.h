// simdlevel.h - the lane level that hsum hashes with: the processor's best, or less on request.
//
// The environment variable HSUM_SIMD (scalar, avx2 or avx512) lowers the level,
// so that a run can be compared with the one-file-at-a-time hashing or with a
// weaker processor. The variable is read once per process.
#ifndef HSUM_RUN_SIMDLEVEL_H_
#define HSUM_RUN_SIMDLEVEL_H_

#include <string>
#include <string_view>
#include <vector>

#include "digest/md5lanes.h"

namespace hsum {

class TConsole;

// The level this process hashes with: BestSimdLevel(), lowered by HSUM_SIMD.
// Made once, at the first call; later calls return the same.
TSimdLevel ProcessSimdLevel();

// Writes one line to the console's error stream when HSUM_SIMD asks for a
// level that this processor lacks or names no level; nothing otherwise.
void ReportSimdLevel(TConsole& console);

// The line ReportSimdLevel writes for request and the choice made for it;
// empty when the choice met the request.
std::wstring SimdRequestWarning(std::string_view request, TSimdChoice choice);

// Every level this processor runs, weakest first: slScalar up to
// BestSimdLevel().
std::vector<TSimdLevel> AvailableSimdLevels();

}  // namespace hsum

#endif  // HSUM_RUN_SIMDLEVEL_H_
