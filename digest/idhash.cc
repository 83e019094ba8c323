// idhash.cc - the digest entry points and the block loop that MD4 and MD5 share.
#include "digest/idhash.h"

#include <algorithm>
#include <type_traits>

#include "streams/memstream.h"

namespace hsum {

namespace {

// A block as the streams count their reads.
constexpr auto BlockSize = static_cast<std::int32_t>(Md5BlockSize);
// Where the bit length of the message goes in the last block.
constexpr std::int32_t LengthOffset = 56;
// The chaining state every digest starts from (RFC 1320 and RFC 1321).
constexpr std::array<std::uint32_t, 4> InitialState = {0x67452301, 0xEFCDAB89, 0x98BADCFE,
                                                       0x10325476};

// Reads exactly count bytes or raises EReadError. A stream delivers fewer only
// at the end of its data or on a read error (-1), so a short read means the
// data ended before the size that was asked for it, and waiting for more would
// never end.
void ReadExactly(TStream& stream, std::uint8_t* buffer, std::int32_t count) {
  if (stream.Read(buffer, count) < count) {
    throw EReadError("Read error: the data ended before its size");
  }
}

}  // namespace

std::wstring LowerHexDigits(std::wstring hex) {
  for (wchar_t& c : hex) {
    if (c >= L'A' && c <= L'F') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return hex;
}

std::wstring LowerHex(const std::vector<std::uint8_t>& bytes) {
  return LowerHexDigits(BytesToHex(bytes));
}

std::wstring BytesToHex(const std::vector<std::uint8_t>& bytes, int count, int start) {
  static constexpr wchar_t HexDigits[] = L"0123456789ABCDEF";
  const std::size_t size = bytes.size();
  const std::size_t first = start < 0 ? 0 : static_cast<std::size_t>(start);
  if (first >= size || count == 0) return {};
  std::size_t length = size - first;
  if (count > 0) length = std::min(length, static_cast<std::size_t>(count));

  std::wstring hex(length * 2, L'0');
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t byte = bytes[first + i];
    hex[2 * i] = HexDigits[byte >> 4];
    hex[2 * i + 1] = HexDigits[byte & 0x0F];
  }
  return hex;
}

TDigest TIdHash::DigestStreamRange(TStream& stream, std::int64_t startPosition,
                                   std::int64_t byteCount) {
  if (startPosition >= 0) stream.SetPosition(startPosition);
  const std::int64_t size = stream.Size();
  const std::int64_t position = stream.Position();
  // A position past the end leaves nothing to hash, not a negative amount.
  const std::int64_t available = std::max<std::int64_t>(size - position, 0);
  const std::int64_t count = byteCount < 0 ? available : std::min(byteCount, available);
  return DigestCount(stream, count);
}

TDigest TIdHash::DigestStream(TStream& stream) { return DigestStreamRange(stream); }

std::wstring TIdHash::DigestStreamHex(TStream& stream) { return DigestToHex(DigestStream(stream)); }

TDigest TIdHash::DigestText(const std::wstring& text) {
  using TUnsignedChar = std::make_unsigned_t<wchar_t>;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size());
  for (const wchar_t ch : text) {
    // The cast keeps a negative wchar_t (it is signed on some targets) out of
    // the US-ASCII range.
    const auto code = static_cast<TUnsignedChar>(ch);
    bytes.push_back(code < 128 ? static_cast<std::uint8_t>(code) : std::uint8_t{'?'});
  }
  TMemoryStream stream(std::move(bytes));
  stream.SetPosition(0);
  return DigestStream(stream);
}

std::wstring TIdHash::DigestTextHex(const std::wstring& text) {
  return DigestToHex(DigestText(text));
}

void TIdHashMessageDigest::ClearBlock() { BlockBuffer.fill(0); }

TDigest TIdHashMessageDigest4::DigestCount(TStream& stream, std::int64_t count) {
  // Every digest starts from the same state, so one object can hash many
  // messages, also after a digest that failed half-way.
  StateWords = InitialState;
  if (count < 0) count = 0;

  std::int64_t remaining = count;
  while (remaining >= BlockSize) {
    ReadExactly(stream, BlockBuffer.data(), BlockSize);
    TransformBlock();
    remaining -= BlockSize;
  }
  const auto tail = static_cast<std::int32_t>(remaining);
  if (tail > 0) ReadExactly(stream, BlockBuffer.data(), tail);
  return FinishDigest(tail, count);
}

TDigest TIdHashMessageDigest4::DigestToEnd(TStream& stream) {
  StateWords = InitialState;
  std::int64_t count = 0;
  for (;;) {
    const std::int32_t delivered = stream.Read(BlockBuffer.data(), BlockSize);
    // A failed read is not the end: what came before it is not all the data.
    if (delivered < 0) throw EReadError("Read error before the end of the data");
    count += delivered;
    if (delivered < BlockSize) return FinishDigest(delivered, count);
    TransformBlock();
  }
}

TDigest TIdHashMessageDigest4::FinishDigest(std::int32_t tail, std::int64_t count) {
  // The tail: the last bytes, a single 1 bit, zeros, and the length in bits,
  // in one block or, when the length no longer fits behind the tail, in two.
  BlockBuffer[tail] = 0x80;
  std::int32_t pad = tail + 1;
  if (pad > LengthOffset) {
    std::fill(BlockBuffer.begin() + pad, BlockBuffer.end(), std::uint8_t{0});
    TransformBlock();
    pad = 0;
  }
  std::fill(BlockBuffer.begin() + pad, BlockBuffer.begin() + LengthOffset, std::uint8_t{0});
  // The length is counted modulo 2^64 bits, least significant byte first.
  const std::uint64_t bitCount = static_cast<std::uint64_t>(count) << 3;
  for (int i = 0; i < 8; ++i) {
    BlockBuffer[LengthOffset + i] = static_cast<std::uint8_t>(bitCount >> (8 * i));
  }
  TransformBlock();

  TDigest digest(16);
  for (std::size_t word = 0; word < 4; ++word) {
    for (std::size_t i = 0; i < 4; ++i) {
      digest[4 * word + i] = static_cast<std::uint8_t>(StateWords[word] >> (8 * i));
    }
  }
  return digest;
}

std::wstring TIdHashMessageDigest4::DigestToHex(const TDigest& digest) {
  return BytesToHex(digest, 16);
}

}  // namespace hsum
