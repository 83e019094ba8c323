// md5block.h - the block that MD5 and MD4 compress, and what every message of them shares.
//
// Both digests start from the same state, end a message with the same padding
// and give their state words as the digest in the same byte order; the
// one-file digest and the lanes take all three from here.
#ifndef HSUM_DIGEST_MD5BLOCK_H_
#define HSUM_DIGEST_MD5BLOCK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hsum {

// The bytes of one block: the compression takes a message this many bytes at
// a time, and the padding ends it on a multiple of it. MD4's blocks are the
// same.
constexpr std::size_t Md5BlockSize = 64;

// A digest: the state words A, B, C, D, each least significant byte first.
using TDigest = std::vector<std::uint8_t>;

// The chaining state: the words A, B, C, D.
using TMd5State = std::array<std::uint32_t, 4>;

// The state every MD5 and MD4 digest starts from (RFC 1321 and RFC 1320).
constexpr TMd5State Md5InitialState = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// Room for the one or two blocks that end a message.
using TPaddedTail = std::array<std::uint8_t, 2 * Md5BlockSize>;

// The blocks that end a message of messageBytes bytes whose last rest.size()
// bytes (fewer than a block) are rest: those bytes, a single 1 bit, zeros,
// and the length in bits modulo 2^64, least significant byte first, in one
// block or, when the length no longer fits behind the bytes, in two. The
// padding of RFC 1321 and RFC 1320, written into tail; returns how many
// blocks it took.
std::size_t BuildPaddedTail(std::span<const std::uint8_t> rest, std::uint64_t messageBytes,
                            TPaddedTail& tail);

// The digest of a message whose padded last block has been compressed into
// state.
TDigest StateDigest(const TMd5State& state);

}  // namespace hsum

#endif  // HSUM_DIGEST_MD5BLOCK_H_
