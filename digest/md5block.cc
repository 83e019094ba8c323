// md5block.cc - the padding that ends every MD5 and MD4 message, and the digest's byte order.
#include "digest/md5block.h"

#include <algorithm>

namespace hsum {

namespace {

// The message's length in bits, at the end of the last block.
constexpr std::size_t LengthBytes = 8;

}  // namespace

std::size_t BuildPaddedTail(std::span<const std::uint8_t> rest, std::uint64_t messageBytes,
                            TPaddedTail& tail) {
  const std::size_t blocks = rest.size() + 1 + LengthBytes <= Md5BlockSize ? 1 : 2;
  const std::size_t end = blocks * Md5BlockSize;
  std::fill(tail.begin(), tail.begin() + end, std::uint8_t{0});
  std::copy(rest.begin(), rest.end(), tail.begin());
  tail[rest.size()] = 0x80;
  const std::uint64_t bitCount = messageBytes << 3;
  for (std::size_t i = 0; i < LengthBytes; ++i) {
    tail[end - LengthBytes + i] = static_cast<std::uint8_t>(bitCount >> (8 * i));
  }
  return blocks;
}

TDigest StateDigest(const TMd5State& state) {
  TDigest digest(4 * state.size());
  for (std::size_t word = 0; word < state.size(); ++word) {
    for (std::size_t i = 0; i < 4; ++i) {
      digest[4 * word + i] = static_cast<std::uint8_t>(state[word] >> (8 * i));
    }
  }
  return digest;
}

}  // namespace hsum
