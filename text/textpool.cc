// textpool.cc - the blocks of a text pool.
#include "text/textpool.h"

#include <algorithm>

namespace hsum {
namespace {

constexpr std::size_t PoolBlockBytes = 1024 * 1024;

}  // namespace

TTextRef TTextPool::Add(std::string_view bytes) {
  // An empty text has no place: in a block that is exactly full, the place
  // after its end would be the start of a block that does not exist.
  if (bytes.empty()) return {};
  // A text never straddles two blocks, so a block never moves once filled.
  if (Blocks.empty() || Blocks.back().size() + bytes.size() > PoolBlockBytes) {
    Blocks.emplace_back().reserve(std::max(PoolBlockBytes, bytes.size()));
  }
  std::string& block = Blocks.back();
  const TTextRef text{(Blocks.size() - 1) * PoolBlockBytes + block.size(),
                      static_cast<std::uint32_t>(bytes.size())};
  block.append(bytes);
  return text;
}

std::string_view TTextPool::View(TTextRef text) const {
  if (text.Length == 0) return {};
  const std::string& block = Blocks[text.Offset / PoolBlockBytes];
  return std::string_view(block).substr(text.Offset % PoolBlockBytes, text.Length);
}

}  // namespace hsum
