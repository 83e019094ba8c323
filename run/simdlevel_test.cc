// simdlevel_test.cc - the warning for a level that HSUM_SIMD asks for and does not get.
#include "run/simdlevel.h"

#include <gtest/gtest.h>

namespace hsum {
namespace {

TEST(SimdLevelTest, ARequestNotMetIsWordedWithTheLevelUsed) {
  struct TCase {
    const char* Request;
    TSimdLevel Best;
    const wchar_t* Warning;
  } const cases[] = {
      {"", slAvx512, L""},
      {"avx2", slAvx512, L""},
      {"SCALAR", slAvx2, L""},
      {"avx512", slAvx2, L"HSUM_SIMD=avx512: this processor lacks it; using avx2"},
      {"avx2", slScalar, L"HSUM_SIMD=avx2: this processor lacks it; using scalar"},
      {"bogus", slAvx2, L"HSUM_SIMD=bogus: no such level (scalar, avx2, avx512); using avx2"},
      {"\xc3\xa9", slScalar,
       L"HSUM_SIMD=\u00c3\u00a9: no such level (scalar, avx2, avx512); using scalar"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SimdRequestWarning(c.Request, ChooseSimdLevel(c.Request, c.Best)), c.Warning)
        << c.Request;
  }
}

TEST(SimdLevelTest, TheLevelsAvailableRunFromScalarToTheBest) {
  const std::vector<TSimdLevel> levels = AvailableSimdLevels();
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels.front(), slScalar);
  EXPECT_EQ(levels.back(), BestSimdLevel());
  EXPECT_EQ(levels.size(), static_cast<std::size_t>(BestSimdLevel()) + 1);
  EXPECT_LE(ProcessSimdLevel(), BestSimdLevel());
}

}  // namespace
}  // namespace hsum
