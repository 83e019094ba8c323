// simdlevel.cc - reads HSUM_SIMD once and words its refusal.
#include "run/simdlevel.h"

#include <cstdlib>

#include "console/console.h"

namespace hsum {
namespace {

struct TProcessChoice {
  std::string Request;
  TSimdChoice Choice;
};

const TProcessChoice& ProcessChoice() {
  // Worker threads ask too; a function's static is made once, by one thread.
  static const TProcessChoice choice = [] {
    const char* request = std::getenv("HSUM_SIMD");
    TProcessChoice made{request != nullptr ? request : "", {}};
    made.Choice = ChooseSimdLevel(made.Request, BestSimdLevel());
    return made;
  }();
  return choice;
}

// The request's bytes as characters: a byte outside US-ASCII stays one
// character, as the name's bytes stand in the environment.
std::wstring Widen(std::string_view text) {
  std::wstring wide;
  for (const char byte : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(byte));
  return wide;
}

}  // namespace

TSimdLevel ProcessSimdLevel() { return ProcessChoice().Choice.Level; }

void ReportSimdLevel(TConsole& console) {
  const TProcessChoice& choice = ProcessChoice();
  const std::wstring warning = SimdRequestWarning(choice.Request, choice.Choice);
  if (!warning.empty()) console.WriteErrorLine(warning);
}

std::wstring SimdRequestWarning(std::string_view request, TSimdChoice choice) {
  const std::wstring usingLevel = L"; using " + Widen(SimdLevelName(choice.Level));
  switch (choice.Result) {
    case rrLowered:
      return L"HSUM_SIMD=" + Widen(request) + L": this processor lacks it" + usingLevel;
    case rrUnknown:
      return L"HSUM_SIMD=" + Widen(request) + L": no such level (scalar, avx2, avx512)" +
             usingLevel;
    case rrMet:
      break;
  }
  return {};
}

std::vector<TSimdLevel> AvailableSimdLevels() {
  std::vector<TSimdLevel> levels;
  for (const TSimdLevel level : {slScalar, slAvx2, slAvx512}) {
    if (level <= BestSimdLevel()) levels.push_back(level);
  }
  return levels;
}

}  // namespace hsum
