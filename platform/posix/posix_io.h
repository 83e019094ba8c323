// posix_io.h - writing whole buffers to file descriptors.
#ifndef HSUM_PLATFORM_POSIX_POSIX_IO_H_
#define HSUM_PLATFORM_POSIX_POSIX_IO_H_

#include <cstdint>
#include <string_view>

namespace hsum::platform {

// Writes all bytes, going on after partial writes and interruptions. False when
// a write fails, with errno set; a write that writes nothing fails with EIO.
bool WriteAll(int descriptor, std::string_view bytes);

// The same with positional writes from offset on (pwrite); the descriptor's
// file offset is neither used nor moved.
bool WriteAllAt(int descriptor, std::int64_t offset, std::string_view bytes);

}  // namespace hsum::platform

#endif  // HSUM_PLATFORM_POSIX_POSIX_IO_H_
