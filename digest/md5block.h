// md5block.h - the block that MD5 and MD4 compress, and what every message of them shares.
#ifndef HSUM_DIGEST_MD5BLOCK_H_
#define HSUM_DIGEST_MD5BLOCK_H_

#include <cstddef>

namespace hsum {

// The bytes of one block: the compression takes a message this many bytes at
// a time, and the padding ends it on a multiple of it. MD4's blocks are the
// same.
constexpr std::size_t Md5BlockSize = 64;

}  // namespace hsum

#endif  // HSUM_DIGEST_MD5BLOCK_H_
