// mask.cc - file-name masks with "*" and "?".
#include "text/mask.h"

namespace hsum {
namespace {

wchar_t FoldedAscii(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

}  // namespace

// Greedy, with a way back to the last "*" only: when what follows it fails,
// that "*" takes one more character. Going back to an earlier "*" is never
// needed, since the later one can take whatever the earlier would have.
bool MatchesMask(std::wstring_view name, std::wstring_view mask, bool ignoreCase) {
  const auto same = [ignoreCase](wchar_t a, wchar_t b) {
    return a == b || (ignoreCase && FoldedAscii(a) == FoldedAscii(b));
  };
  std::size_t n = 0, m = 0;
  std::size_t lastStar = mask.npos, starTaken = 0;
  while (n < name.size()) {
    // The mask's "*" is tested first: a "*" in the name is no reason to take
    // the mask's as a literal.
    if (m < mask.size() && mask[m] == L'*') {
      lastStar = m++;
      starTaken = n;
    } else if (m < mask.size() && (mask[m] == L'?' || same(mask[m], name[n]))) {
      ++n, ++m;
    } else if (lastStar != mask.npos) {
      m = lastStar + 1;
      n = ++starTaken;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == L'*') ++m;
  return m == mask.size();
}

}  // namespace hsum
