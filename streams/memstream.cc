// memstream.cc - the in-memory stream.
#include "streams/memstream.h"

#include <algorithm>
#include <cstring>

namespace hsum {
namespace {

// Copies up to count bytes from cursor on and moves the cursor past them.
std::int32_t ReadBytes(std::span<const std::uint8_t> bytes, std::int64_t& cursor, void* buffer,
                       std::int32_t count) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (count <= 0 || cursor < 0 || cursor >= size) return 0;
  const auto delivered = static_cast<std::int32_t>(std::min<std::int64_t>(count, size - cursor));
  std::memcpy(buffer, bytes.data() + cursor, static_cast<std::size_t>(delivered));
  cursor += delivered;
  return delivered;
}

std::int64_t SeekBytes(std::int64_t size, std::int64_t& cursor, std::int64_t offset,
                       TSeekOrigin origin) {
  switch (origin) {
    case soBeginning:
      cursor = offset;
      break;
    case soCurrent:
      cursor += offset;
      break;
    case soEnd:
      cursor = size + offset;
      break;
  }
  return cursor;
}

}  // namespace

std::int64_t TMemoryStream::Size() { return static_cast<std::int64_t>(Bytes.size()); }

std::int32_t TMemoryStream::Read(void* buffer, std::int32_t count) {
  return ReadBytes(Bytes, Cursor, buffer, count);
}

std::int32_t TMemoryStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0 || Cursor < 0) return 0;
  const auto end = static_cast<std::size_t>(Cursor + count);
  if (end > Bytes.size()) Bytes.resize(end);
  std::memcpy(Bytes.data() + Cursor, buffer, static_cast<std::size_t>(count));
  Cursor += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  return SeekBytes(Size(), Cursor, offset, origin);
}

std::int32_t TByteViewStream::Read(void* buffer, std::int32_t count) {
  return ReadBytes(Bytes, Cursor, buffer, count);
}

std::int32_t TByteViewStream::Write(const void*, std::int32_t) { return 0; }

std::int64_t TByteViewStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  return SeekBytes(Size(), Cursor, offset, origin);
}

}  // namespace hsum
