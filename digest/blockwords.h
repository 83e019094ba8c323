// blockwords.h - reads the little-endian message words of MD4 and MD5 blocks.
#ifndef HSUM_DIGEST_BLOCKWORDS_H_
#define HSUM_DIGEST_BLOCKWORDS_H_

#include <cstdint>

namespace hsum {

// The four bytes at `bytes` as a little-endian word, whatever the host is.
// Compilers turn this into one plain load on a little-endian host and a load
// and a byte swap on a big-endian one; it is inline so that the MD5 rounds
// keep that single load.
inline std::uint32_t LoadLittleEndian32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace hsum

#endif  // HSUM_DIGEST_BLOCKWORDS_H_
