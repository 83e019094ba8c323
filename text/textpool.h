// textpool.h - texts kept back to back in large blocks, each found by its place.
#ifndef HSUM_TEXT_TEXTPOOL_H_
#define HSUM_TEXT_TEXTPOOL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hsum {

// Where a text lies in a text pool.
struct TTextRef {
  std::uint64_t Offset = 0;
  std::uint32_t Length = 0;
};

// Texts back to back in large blocks: a million short names cost little more
// than their bytes, and the pool never copies what it holds to grow.
class TTextPool {
 public:
  // Keeps a copy of the bytes (fewer than 4 GiB) and says where it is.
  TTextRef Add(std::string_view bytes);
  // The bytes of a text this pool added.
  std::string_view View(TTextRef text) const;

 private:
  std::vector<std::string> Blocks;
};

}  // namespace hsum

#endif  // HSUM_TEXT_TEXTPOOL_H_
