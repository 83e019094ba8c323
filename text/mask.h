// mask.h - file-name masks with "*" and "?": hsum's own matcher, for the
// searches that POSIX leaves to the program and for the masks that leave
// files out of a search on every platform.
#ifndef HSUM_TEXT_MASK_H_
#define HSUM_TEXT_MASK_H_

#include <string_view>

namespace hsum {

// True when the whole name matches the mask: a "*" of the mask matches any
// run of characters (none too), a "?" any one character, and every other
// character only itself, letter case significant unless ignoreCase, which
// takes the ASCII letters in either case, as Windows paths compare. A "*" or "?" in the name is
// an ordinary character, as POSIX allows it there. A character is one code
// point, or one byte that is not valid UTF-8 (its U+DC80 + byte escape). Takes
// time proportional to the two lengths' product at most, and no memory.
bool MatchesMask(std::wstring_view name, std::wstring_view mask, bool ignoreCase = false);

}  // namespace hsum

#endif  // HSUM_TEXT_MASK_H_
