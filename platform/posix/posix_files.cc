// posix_files.cc - the files hsum reads and the list file it writes, on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/posix_io.h"
#include "platform/posix/posix_longpath.h"
#include "text/utf8.h"

namespace hsum::platform {

class TFile {
 public:
  TFile(int descriptor, std::int64_t size) : Descriptor(descriptor), Size(size) {}
  int Descriptor;
  // The length when the file was opened.
  std::int64_t Size;
};

namespace {

std::uint32_t LastErrorCode() {
  return errno == 0 ? static_cast<std::uint32_t>(EIO) : static_cast<std::uint32_t>(errno);
}

// The result of a read that failed: -1, and errno in errorCode.
std::int32_t ReadFailed(std::uint32_t* errorCode) {
  if (errorCode != nullptr) *errorCode = LastErrorCode();
  return -1;
}

// How often a wait for a pipe looks at its stop. The stop is a flag, not a
// descriptor that would wake poll at once (the self-pipe way): the pool that
// stops its workers then needs no descriptor of its own, so its start has no
// new way to fail and a run short of descriptors starts as before. The price
// is a wake-up of an idle waiter this often, and a stop seen up to this late
// by a run that is ending anyway.
constexpr int StopCheckMs = 50;

bool IsStopped(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Waits until a read of the descriptor need not wait: it has data, has ended
// or has failed, which the read then tells. Returns 0, ECANCELED once stop is
// set, or the code of a poll that failed.
std::uint32_t AwaitReadable(int descriptor, const std::atomic<bool>* stop) {
  pollfd watched{};
  watched.fd = descriptor;
  watched.events = POLLIN;
  for (;;) {
    if (IsStopped(stop)) return ECANCELED;
    const int ready = ::poll(&watched, 1, stop != nullptr ? StopCheckMs : -1);
    if (ready > 0) return 0;
    if (ready < 0 && errno != EINTR && errno != EAGAIN) return LastErrorCode();
  }
}

}  // namespace

TFilePtr OpenSharedReadFile(const std::wstring& path, std::uint32_t* errorCode) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; anything
  // that is not a regular file is closed again at once.
  const int descriptor = OpenLongPath(EncodeUtf8Escaped(path), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  std::uint32_t error = 0;
  struct stat status {};
  if (descriptor < 0) {
    error = LastErrorCode();
  } else if (::fstat(descriptor, &status) != 0) {
    error = LastErrorCode();
  } else if (S_ISREG(status.st_mode)) {
    return TFilePtr(new TFile(descriptor, static_cast<std::int64_t>(status.st_size)));
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  }
  if (descriptor >= 0) ::close(descriptor);
  if (errorCode != nullptr) *errorCode = error;
  return nullptr;
}

TFilePtr OpenPipeFile(const std::wstring& path, std::uint32_t* errorCode,
                      const std::atomic<bool>* stop) {
  const std::string name = EncodeUtf8Escaped(path);
  std::uint32_t error = 0;
  struct stat status {};
  if (IsStopped(stop)) {
    // Not even opened: the open would let a waiting writer start.
    error = ECANCELED;
  } else if (StatLongPath(name, status) != 0) {
    error = LastErrorCode();
  } else if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
    // O_NONBLOCK so that the wait for a FIFO's writer happens in poll, where
    // a stop can end it; a blocking open could only be ended by the writer.
    // Its reads then wait in poll too. Until a writer has come, Linux's poll
    // of a FIFO opened so reports neither data nor an end (it keeps POLLHUP
    // back until it has seen one), while a read would find no writer and
    // take that for the end: nothing is read before poll has spoken.
    int descriptor = -1;
    do {
      descriptor = OpenLongPath(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
      error = LastErrorCode();
    } else {
      if (S_ISFIFO(status.st_mode)) error = AwaitReadable(descriptor, stop);
      if (error == 0) return TFilePtr(new TFile(descriptor, -1));
      ::close(descriptor);
    }
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  }
  if (errorCode != nullptr) *errorCode = error;
  return nullptr;
}

bool IsNotFound(std::uint32_t systemError) { return systemError == ENOENT; }

bool IsDescriptorPath(const std::wstring& path) {
  if (path == L"/dev/stdin" || path == L"/dev/stdout" || path == L"/dev/stderr") return true;
  for (const std::wstring_view folder : {L"/dev/fd/", L"/proc/self/fd/"}) {
    if (!path.starts_with(folder) || path.size() == folder.size()) continue;
    const std::wstring_view number = std::wstring_view(path).substr(folder.size());
    if (number.find_first_not_of(L"0123456789") == number.npos) return true;
  }
  return false;
}

bool IsSpecialFile(const std::wstring& path) {
  struct stat status {};
  return StatLongPath(EncodeUtf8Escaped(path), status) == 0 && !S_ISREG(status.st_mode) &&
         !S_ISDIR(status.st_mode);
}

bool GetFileIdentity(const std::wstring& path, TFileIdentity& identity) {
  struct stat status {};
  if (StatLongPath(EncodeUtf8Escaped(path), status) != 0) return false;
  identity.Device = static_cast<std::uint64_t>(status.st_dev);
  identity.Index = static_cast<std::uint64_t>(status.st_ino);
  identity.Links = static_cast<std::uint32_t>(status.st_nlink);
  identity.Size = static_cast<std::int64_t>(status.st_size);
  identity.Modified = StatusTimeOf(status.st_mtim);
  return true;
}

bool GetFileTimes(const std::wstring& path, TFileTimes& times) {
  struct stat status {};
  if (StatLongPath(EncodeUtf8Escaped(path), status) != 0) return false;
  times.Modified = StatusTimeOf(status.st_mtim);
  times.Changed = StatusTimeOf(status.st_ctim);
  times.IsRegular = S_ISREG(status.st_mode);
  times.Size = static_cast<std::int64_t>(status.st_size);
  return true;
}

std::int64_t TimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool IsTooManyOpenFiles(std::uint32_t systemError) {
  return systemError == EMFILE || systemError == ENFILE;
}

namespace {

// Reads until count bytes have come or the data has ended; -1 on a failure.
// A read that would wait (EAGAIN, from a descriptor that does not block)
// waits in AwaitReadable instead; with awaitFirst, so does every read, for a
// descriptor that blocks and must not be read before it has something.
std::int32_t ReadToCountOrEnd(int descriptor, bool awaitFirst, const std::atomic<bool>* stop,
                              void* buffer, std::int32_t count, std::uint32_t* errorCode) {
  auto* destination = static_cast<char*>(buffer);
  std::int32_t total = 0;
  bool await = awaitFirst;
  while (total < count) {
    if (await) {
      if (const std::uint32_t error = AwaitReadable(descriptor, stop); error != 0) {
        if (errorCode != nullptr) *errorCode = error;
        return -1;
      }
    }
    const ssize_t delivered =
        ::read(descriptor, destination + total, static_cast<std::size_t>(count - total));
    await = awaitFirst;
    if (delivered < 0 && errno == EINTR) continue;
    if (delivered < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      await = true;
      continue;
    }
    if (delivered < 0) return ReadFailed(errorCode);
    if (delivered == 0) break;
    total += static_cast<std::int32_t>(delivered);
  }
  return total;
}

}  // namespace

std::int32_t ReadStdin(void* buffer, std::int32_t count, std::uint32_t* errorCode,
                       const std::atomic<bool>* stop) {
  // Without a stop a blocking read waits as well as poll would.
  return ReadToCountOrEnd(STDIN_FILENO, stop != nullptr, stop, buffer, count, errorCode);
}

std::int32_t ReadPipe(TFile& file, void* buffer, std::int32_t count, std::uint32_t* errorCode,
                      const std::atomic<bool>* stop) {
  return ReadToCountOrEnd(file.Descriptor, false, stop, buffer, count, errorCode);
}

std::int64_t OpenedFileSize(const TFile& file) { return file.Size; }

std::int32_t FileReadAt(TFile& file, std::int64_t position, void* buffer, std::int32_t count,
                        std::uint32_t* errorCode) {
  if (position < 0) return 0;
  auto* destination = static_cast<char*>(buffer);
  std::int32_t total = 0;
  while (total < count) {
    const ssize_t delivered =
        ::pread(file.Descriptor, destination + total, static_cast<std::size_t>(count - total),
                static_cast<off_t>(position + total));
    if (delivered < 0 && errno == EINTR) continue;
    if (delivered < 0) return ReadFailed(errorCode);
    if (delivered == 0) break;
    total += static_cast<std::int32_t>(delivered);
  }
  return total;
}

void TFileCloser::operator()(TFile* file) const {
  ::close(file->Descriptor);
  delete file;
}

namespace {

// The code for a list file that is not a regular file: EISDIR for a folder,
// 0 for anything else.
std::uint32_t NotRegularCode(const struct stat& status) {
  return S_ISDIR(status.st_mode) ? EISDIR : 0;
}

// Cuts the opened list file to length 0 when it is a regular file. False,
// with the code CreateListFile gives, when it is not, or a call fails.
bool CutOpenedList(int descriptor, std::uint32_t& errorCode) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    errorCode = LastErrorCode();
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    errorCode = NotRegularCode(status);
    return false;
  }
  if (::ftruncate(descriptor, 0) != 0) {
    errorCode = LastErrorCode();
    return false;
  }
  return true;
}

}  // namespace

TSaveResult CreateListFile(const std::wstring& path, std::string_view data, TFilePtr& file,
                           std::uint32_t& errorCode) {
  const std::string name = EncodeUtf8Escaped(path);
  struct stat status {};
  if (StatLongPath(name, status) == 0 && !S_ISREG(status.st_mode)) {
    errorCode = NotRegularCode(status);
    return srCannotCreate;
  }
  // What became something else since is caught after the open, which
  // O_NONBLOCK keeps from waiting for a FIFO's reader; only then is it cut.
  const int descriptor = OpenLongPath(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (descriptor < 0) {
    errorCode = LastErrorCode();
    return srCannotCreate;
  }
  TFilePtr created(new TFile(descriptor, 0));
  if (!CutOpenedList(descriptor, errorCode)) return srCannotCreate;
  if (!WriteAllAt(descriptor, 0, data)) {
    errorCode = LastErrorCode();
    // No part of a line stays behind.
    (void)::ftruncate(descriptor, 0);
    return srWriteFailed;
  }
  file = std::move(created);
  return srOk;
}

TSaveResult WriteListFileAt(TFile& file, std::int64_t expectedLength, std::string_view data,
                            std::uint32_t* errorCode) {
  // A file that someone else changed, truncated, or deleted or replaced
  // (no name left) gets the whole list again from the caller.
  struct stat status {};
  if (::fstat(file.Descriptor, &status) != 0 || status.st_nlink == 0 ||
      status.st_size != expectedLength) {
    return srLengthChanged;
  }
  if (WriteAllAt(file.Descriptor, expectedLength, data)) return srOk;
  if (errorCode != nullptr) *errorCode = LastErrorCode();
  // Back to what the last save left: no part of a line stays behind.
  (void)::ftruncate(file.Descriptor, static_cast<off_t>(expectedLength));
  return srWriteFailed;
}

bool ReplaceFileByName(const std::wstring& from, const std::wstring& to, std::uint32_t& errorCode) {
  if (RenameLongPath(EncodeUtf8Escaped(from), EncodeUtf8Escaped(to)) == 0) return true;
  errorCode = LastErrorCode();
  return false;
}

std::wstring ResolvedLinkPath(const std::wstring& path) {
  const std::string name = EncodeUtf8Escaped(path);
  struct stat status {};
  if (StatLongPath(name, status, false) != 0 || !S_ISLNK(status.st_mode)) return path;
  char* resolved = ::realpath(name.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::wstring target = DecodeUtf8Escaped(resolved);
  std::free(resolved);
  return target;
}

bool DeleteFileByName(const std::wstring& path) {
  return UnlinkLongPath(EncodeUtf8Escaped(path)) == 0;
}

bool CloseListFile(TFilePtr file, std::uint32_t* errorCode) {
  const int descriptor = file->Descriptor;
  delete file.release();
  if (::close(descriptor) == 0) return true;
  if (errorCode != nullptr) *errorCode = LastErrorCode();
  return false;
}

std::wstring SystemErrorText(std::uint32_t errorCode) {
  return DecodeUtf8Escaped(std::strerror(static_cast<int>(errorCode)));
}

std::string ListFileBytes(std::wstring_view text) { return EncodeUtf8Escaped(text); }

std::string Utf8Bytes(std::wstring_view text) { return EncodeUtf8Escaped(text); }

std::wstring ListFileText(std::string_view bytes, bool) { return DecodeUtf8Escaped(bytes); }

}  // namespace hsum::platform
