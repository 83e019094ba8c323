// posix_files.cc - the files hsum reads and the list file it writes, on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/posix/posix_io.h"
#include "platform/posix/textcodec.h"

namespace hsum::platform {

class TFile {
 public:
  explicit TFile(int descriptor) : Descriptor(descriptor) {}
  int Descriptor;
};

namespace {

std::uint32_t LastErrorCode() {
  return errno == 0 ? static_cast<std::uint32_t>(EIO) : static_cast<std::uint32_t>(errno);
}

}  // namespace

TFilePtr OpenSharedReadFile(const std::wstring& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; anything
  // that is not a regular file is closed again at once.
  const int descriptor = ::open(EncodeUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return nullptr;
  }
  return TFilePtr(new TFile(descriptor));
}

std::int64_t FileSeek(TFile& file, std::int64_t offset, TFileOrigin origin) {
  const int whence = origin == foBeginning ? SEEK_SET : origin == foCurrent ? SEEK_CUR : SEEK_END;
  return static_cast<std::int64_t>(::lseek(file.Descriptor, static_cast<off_t>(offset), whence));
}

std::int32_t FileRead(TFile& file, void* buffer, std::int32_t count) {
  auto* destination = static_cast<char*>(buffer);
  std::int32_t total = 0;
  while (total < count) {
    const ssize_t delivered =
        ::read(file.Descriptor, destination + total, static_cast<std::size_t>(count - total));
    if (delivered < 0 && errno == EINTR) continue;
    if (delivered < 0) return 0;
    if (delivered == 0) break;
    total += static_cast<std::int32_t>(delivered);
  }
  return total;
}

void TFileCloser::operator()(TFile* file) const {
  ::close(file->Descriptor);
  delete file;
}

TSaveResult CreateAndWriteFile(const std::wstring& path, std::string_view data,
                               std::uint32_t& errorCode) {
  const int descriptor =
      ::open(EncodeUtf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    errorCode = LastErrorCode();
    return srCannotCreate;
  }
  const bool written = WriteAll(descriptor, data);
  const bool closed = ::close(descriptor) == 0;
  return written && closed ? srOk : srWriteFailed;
}

TSaveResult AppendToFile(const std::wstring& path, std::int64_t expectedLength,
                         std::string_view data, std::uint32_t& errorCode) {
  const int descriptor = ::open(EncodeUtf8(path).c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) {
    errorCode = LastErrorCode();
    return srCannotCreate;
  }
  // The end of the file is its length: one call both checks it and puts the
  // file pointer where the new lines go.
  if (::lseek(descriptor, 0, SEEK_END) != expectedLength) {
    ::close(descriptor);
    return srLengthChanged;
  }
  const bool written = WriteAll(descriptor, data);
  const bool closed = ::close(descriptor) == 0;
  return written && closed ? srOk : srWriteFailed;
}

std::wstring SystemErrorText(std::uint32_t errorCode) {
  return DecodeUtf8(std::strerror(static_cast<int>(errorCode)));
}

std::string ListFileBytes(std::wstring_view text) { return EncodeUtf8(text); }

std::wstring ListFileText(std::string_view bytes, bool) { return DecodeUtf8(bytes); }

}  // namespace hsum::platform
