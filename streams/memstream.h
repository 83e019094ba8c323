// memstream.h - TMemoryStream, a growable byte stream held in memory.
#ifndef HSUM_STREAMS_MEMSTREAM_H_
#define HSUM_STREAMS_MEMSTREAM_H_

#include <cstdint>
#include <span>
#include <vector>

#include "streams/stream.h"

namespace hsum {

// Reads and writes a byte vector. Writing past the end grows it; seeking
// beyond the end is allowed, and a read there delivers nothing.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> bytes) : Bytes(std::move(bytes)) {}

  std::int64_t Size() override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  const std::vector<std::uint8_t>& Data() const { return Bytes; }

 private:
  std::vector<std::uint8_t> Bytes;
  std::int64_t Cursor = 0;
};

// Reads bytes that another owner keeps for as long as the stream stands, such
// as a file read whole ahead of its digest. Stores nothing.
class TByteViewStream : public TStream {
 public:
  explicit TByteViewStream(std::span<const std::uint8_t> bytes) : Bytes(bytes) {}

  std::int64_t Size() override { return static_cast<std::int64_t>(Bytes.size()); }
  std::int32_t Read(void* buffer, std::int32_t count) override;
  // Stores nothing and returns 0.
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

 private:
  std::span<const std::uint8_t> Bytes;
  std::int64_t Cursor = 0;
};

}  // namespace hsum

#endif  // HSUM_STREAMS_MEMSTREAM_H_
