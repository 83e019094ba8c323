// posix_io.cc - writing whole buffers to file descriptors.
#include "platform/posix/posix_io.h"

#include <errno.h>
#include <unistd.h>

namespace hsum::platform {
namespace {

// Calls writeSome(data, count, done) until every byte is written; writeSome
// returns what write or pwrite returns.
template <typename TWriteSome>
bool WriteEveryByte(std::string_view bytes, TWriteSome writeSome) {
  std::int64_t done = 0;
  while (!bytes.empty()) {
    const ssize_t written = writeSome(bytes.data(), bytes.size(), done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Nothing written and no error told: trying again would spin.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    done += written;
  }
  return true;
}

}  // namespace

bool WriteAll(int descriptor, std::string_view bytes) {
  return WriteEveryByte(bytes, [descriptor](const char* data, std::size_t count, std::int64_t) {
    return ::write(descriptor, data, count);
  });
}

bool WriteAllAt(int descriptor, std::int64_t offset, std::string_view bytes) {
  return WriteEveryByte(bytes, [=](const char* data, std::size_t count, std::int64_t done) {
    return ::pwrite(descriptor, data, count, static_cast<off_t>(offset + done));
  });
}

}  // namespace hsum::platform
