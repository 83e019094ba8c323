// idhash.h - the message digest class tree: MD4 (RFC 1320) and MD5 (RFC 1321).
//
// TIdHash carries the stream and text entry points, TIdHashMessageDigest owns the
// 64-byte block buffer, TIdHashMessageDigest4 runs the block loop, the padding
// and the output order that MD4 and MD5 share, and TIdHashMessageDigest5
// replaces only the compression step. TransformBlock is virtual and runs once
// per 64-byte block, so that a subclass can do work after each block.
//
// The digest/ folder holds MD4 and MD5: this one-message digest, the block,
// padding and state they share (md5block.h), and several messages at once in
// SIMD lanes (md5lanes.h).
#ifndef HSUM_DIGEST_IDHASH_H_
#define HSUM_DIGEST_IDHASH_H_

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "digest/md5block.h"
#include "streams/stream.h"

namespace hsum {

// Raised when a stream ends before it delivered the bytes that its size
// promised (a file shortened while it is hashed, or a read error). No digest
// is returned for such data.
class EReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// count bytes of bytes from index start, fewer if fewer follow start (a
// negative count takes all that follow), as two upper-case hexadecimal digits
// per byte, high nibble first.
std::wstring BytesToHex(const std::vector<std::uint8_t>& bytes, int count = -1, int start = 0);

// The hexadecimal digits with A to F lowered: a digest as hsum prints and
// stores it.
std::wstring LowerHexDigits(std::wstring hex);

// Every byte as two lower-case hexadecimal digits, high nibble first: the
// digest's bytes in the form that hsum prints and stores.
std::wstring LowerHex(const std::vector<std::uint8_t>& bytes);

class TIdHash {
 public:
  TIdHash() = default;
  TIdHash(const TIdHash&) = delete;
  TIdHash& operator=(const TIdHash&) = delete;
  virtual ~TIdHash() = default;

  // The digest of byteCount bytes from startPosition, or of everything from
  // the current position to the end for the defaults (-1). A negative
  // startPosition leaves the position where it is; a byteCount larger than the
  // bytes available is cut to them. The size is asked once, here.
  TDigest DigestStreamRange(TStream& stream, std::int64_t startPosition = -1,
                            std::int64_t byteCount = -1);
  TDigest DigestStream(TStream& stream);
  std::wstring DigestStreamHex(TStream& stream);

  // The digest of the text's characters as US-ASCII bytes (one byte per
  // character; a character outside US-ASCII becomes "?").
  TDigest DigestText(const std::wstring& text);
  std::wstring DigestTextHex(const std::wstring& text);

  // Hashes exactly count bytes read from the stream's current position.
  // Raises EReadError when the stream delivers fewer.
  virtual TDigest DigestCount(TStream& stream, std::int64_t count) = 0;

  // Hashes everything the stream delivers from its current position until a
  // read delivers fewer bytes than asked: data of unknown length, such as a
  // pipe. Raises EReadError when a read fails (-1); errors the stream raises
  // pass through.
  virtual TDigest DigestToEnd(TStream& stream) = 0;

  // The digest in upper-case hexadecimal digits.
  virtual std::wstring DigestToHex(const TDigest& digest) = 0;
};

class TIdHashMessageDigest : public TIdHash {
 public:
  // Compresses the block now in BlockBuffer into the chaining state.
  virtual void TransformBlock() = 0;
  // Sets every byte of BlockBuffer to 0.
  virtual void ClearBlock();

 protected:
  std::array<std::uint8_t, Md5BlockSize> BlockBuffer{};
};

class TIdHashMessageDigest4 : public TIdHashMessageDigest {
 public:
  TDigest DigestCount(TStream& stream, std::int64_t count) override;
  TDigest DigestToEnd(TStream& stream) override;
  std::wstring DigestToHex(const TDigest& digest) override;
  void TransformBlock() override;

 protected:
  TMd5State StateWords{};

 private:
  // Compresses the padded tail of the count bytes hashed, whose last tail
  // bytes are at the start of BlockBuffer, and returns the digest.
  TDigest FinishDigest(std::int32_t tail, std::int64_t count);
};

class TIdHashMessageDigest5 : public TIdHashMessageDigest4 {
 public:
  void TransformBlock() override;
};

}  // namespace hsum

#endif  // HSUM_DIGEST_IDHASH_H_
