// stream.h - TStream, the abstract byte stream that the digest reads from.
//
// The file stream, the in-memory stream and the read-ahead cache streams all
// implement it. Sizes and positions are signed 64-bit byte counts.
//
// The streams/ folder holds the byte streams that digests read: this interface,
// the in-memory stream and the read-ahead cache stream.
#ifndef HSUM_STREAMS_STREAM_H_
#define HSUM_STREAMS_STREAM_H_

#include <cstdint>

namespace hsum {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // The number of bytes in the stream.
  virtual std::int64_t Size() = 0;

  // Copies up to count bytes to buffer and returns the number delivered; fewer
  // than count only at the end of the data, 0 there. -1 when reading failed,
  // which is never the end: ReadErrorCode then tells why.
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;

  // The system's code of the read that failed (for platform::SystemErrorText),
  // 0 while no read has failed. Streams that cannot fail keep 0.
  virtual std::uint32_t ReadErrorCode() const { return 0; }

  // Stores up to count bytes and returns the number written.
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;

  // Moves the position and returns the new one.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
};

}  // namespace hsum

#endif  // HSUM_STREAMS_STREAM_H_
