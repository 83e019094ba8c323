// failing_stream.h - a stream over bytes whose reads fail from an offset on,
// as a disk with a bad sector fails, for the readers' unit tests.
#ifndef HSUM_TESTS_FAILING_STREAM_H_
#define HSUM_TESTS_FAILING_STREAM_H_

#include <algorithm>
#include <cstdint>
#include <string>

#include "streams/stream.h"

namespace hsum::testing_support {

// The code the failing reads report (EIO on Linux; any code will do).
inline constexpr std::uint32_t FailingReadCode = 5;

// Holds bytes; a read that would reach byte FailAt fails as a whole (-1), as
// the file stream's reads do, and so does every read from there on.
class TFailingStream : public TStream {
 public:
  TFailingStream(std::string bytes, std::int64_t failAt)
      : Bytes(std::move(bytes)), FailAt(failAt) {}

  std::int64_t Size() override { return static_cast<std::int64_t>(Bytes.size()); }

  std::int32_t Read(void* buffer, std::int32_t count) override {
    const std::int64_t size = Size();
    const auto delivered =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(size - Cursor, 0, count));
    if (delivered > 0 && Cursor + delivered > FailAt) {
      ErrorCode = FailingReadCode;
      ++FailedReads;
      return -1;
    }
    std::copy_n(Bytes.data() + Cursor, delivered, static_cast<char*>(buffer));
    Cursor += delivered;
    return delivered;
  }

  std::uint32_t ReadErrorCode() const override { return ErrorCode; }

  std::int32_t Write(const void*, std::int32_t) override { return 0; }

  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    const std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? Cursor : Size();
    if (base + offset < 0) return -1;
    Cursor = base + offset;
    return Cursor;
  }

  // The reads that failed so far.
  int FailedReads = 0;

 private:
  std::string Bytes;
  std::int64_t FailAt;
  std::int64_t Cursor = 0;
  std::uint32_t ErrorCode = 0;
};

}  // namespace hsum::testing_support

#endif  // HSUM_TESTS_FAILING_STREAM_H_
