// posix_mask.h - file-name masks with "*" and "?", which POSIX leaves to the program.
#ifndef HSUM_PLATFORM_POSIX_POSIX_MASK_H_
#define HSUM_PLATFORM_POSIX_POSIX_MASK_H_

#include <string_view>

namespace hsum::platform {

// True when the whole name matches the mask: a "*" of the mask matches any
// run of characters (none too), a "?" any one character, and every other
// character only itself, letter case significant. A "*" or "?" in the name is
// an ordinary character, as POSIX allows it there. A character is one code
// point, or one byte that is not valid UTF-8 (its U+DC80 + byte escape). Takes
// time proportional to the two lengths' product at most, and no memory.
bool MatchesMask(std::wstring_view name, std::wstring_view mask);

}  // namespace hsum::platform

#endif  // HSUM_PLATFORM_POSIX_POSIX_MASK_H_
