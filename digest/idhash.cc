// idhash.cc - the digest entry points and the block loop that MD4 and MD5 share.
#include "digest/idhash.h"

#include <algorithm>
#include <type_traits>

#include "streams/memstream.h"
#include "streams/strmcache.h"

namespace hsum {

// The digest reads its stream one block at a time, the read that the cache
// stream serves fastest.
static_assert(FastReadSize == Md5BlockSize);

namespace {

// A block as the streams count their reads.
constexpr auto BlockSize = static_cast<std::int32_t>(Md5BlockSize);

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
  StateWords = Md5InitialState;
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
  StateWords = Md5InitialState;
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
  // Each block of the tail is compressed from BlockBuffer, as every other
  // block is, so that a subclass's TransformBlock sees them all.
  TPaddedTail padded;
  const std::size_t blocks = BuildPaddedTail({BlockBuffer.data(), static_cast<std::size_t>(tail)},
                                             static_cast<std::uint64_t>(count), padded);
  for (std::size_t block = 0; block < blocks; ++block) {
    std::copy_n(padded.begin() + static_cast<std::ptrdiff_t>(block * Md5BlockSize), Md5BlockSize,
                BlockBuffer.begin());
    TransformBlock();
  }
  return StateDigest(StateWords);
}

std::wstring TIdHashMessageDigest4::DigestToHex(const TDigest& digest) {
  return BytesToHex(digest, 16);
}

}  // namespace hsum
