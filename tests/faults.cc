// faults.cc - an LD_PRELOAD library for the end-to-end tests that makes the
// system fail as real disks and crowded processes do (POSIX only).
//
// It stands in front of open, openat, read, pread, write, pwrite and close
// (and the 64-bit names of the positional calls) and passes every call on to
// the system, except on the descriptors it marks; close unmarks them. The
// opens and reads that hsum sends through io_uring, which no function stands
// in front of, it reaches through the hooks that hsum's ring reader asks
// (hsum_ring_open, hsum_ring_read, hsum_ring_close), with the same faults. It
// also stands in front of pthread_create, which fails only when told to. The
// environment drives it, read once (WithFaults in tests/hsum_run.h makes the
// command's wrapper):
//
//   HSUM_FAULT_PATH=<text>   marks every descriptor that open or openat gives
//                            for a path containing text. "-" marks the
//                            standard input (descriptor 0) instead.
//   HSUM_FAULT=<fault>[,<fault>...]   what the marked descriptors do:
//     eio@<n>       a read that would reach byte n of the file delivers the
//                   bytes before it, and a read from byte n on fails with EIO,
//                   as a bad sector does. For read() the byte count is what
//                   the descriptor has delivered so far.
//     eintr         every other read or write call fails with EINTR, having
//                   done nothing (the first one fails).
//     short[@<n>]   a read delivers at most n bytes (7 when not given).
//     enospc@<n>    a write that would reach byte n writes the bytes before
//                   it, and a write from byte n on fails with ENOSPC.
//     nowrite@<n>   the same, but a write from byte n on returns 0 and sets
//                   no error, as a write to some devices does.
//     emfile[@<n>]  an open of a matching path fails with EMFILE while n
//                   descriptors of matching paths are open (0 when not given:
//                   every such open fails).
//     kill          an open of a matching path ends the process with
//                   SIGKILL, as a crash or a power cut ends a run, before the
//                   file is opened.
//     threads@<n>   pthread_create fails with EAGAIN while n threads that it
//                   started are running, as it does when the process has
//                   reached its limit of threads or has no address space left
//                   for another stack (ulimit -v). Needs no HSUM_FAULT_PATH.
//   HSUM_FAULT_TALLY=<file>  at exit, the number of calls that failed or were
//                            cut short is written to this file, so that a
//                            test can tell that the faults were made.
//   HSUM_READ_TALLY=<file>   at exit, the number of bytes that reads of the
//                            marked descriptors delivered is written to this
//                            file, so that a test can tell what was read.
//
// Under AddressSanitizer the program also needs
// ASAN_OPTIONS=verify_asan_link_order=0, since this library then comes before
// the sanitizer's runtime.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct TFaults {
  std::string Path;
  bool StdinOnly = false;
  std::int64_t EioAt = -1;
  bool Eintr = false;
  std::int64_t ShortBytes = 0;
  std::int64_t EnospcAt = -1;
  std::int64_t NoWriteAt = -1;
  std::int64_t EmfileLimit = -1;
  bool Kill = false;
  std::int64_t ThreadLimit = -1;
};

// The number after "@" in a fault, or fallback when there is none.
std::int64_t ValueOf(const std::string& fault, std::int64_t fallback) {
  const std::size_t at = fault.find('@');
  return at == std::string::npos ? fallback : std::strtoll(fault.c_str() + at + 1, nullptr, 10);
}

TFaults ReadFaults() {
  TFaults faults;
  if (const char* path = std::getenv("HSUM_FAULT_PATH")) faults.Path = path;
  faults.StdinOnly = faults.Path == "-";
  const char* list = std::getenv("HSUM_FAULT");
  std::string rest = list != nullptr ? list : "";
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string fault = rest.substr(0, comma);
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    const std::string name = fault.substr(0, fault.find('@'));
    if (name == "eio") faults.EioAt = ValueOf(fault, 0);
    if (name == "eintr") faults.Eintr = true;
    if (name == "short") faults.ShortBytes = ValueOf(fault, 7);
    if (name == "enospc") faults.EnospcAt = ValueOf(fault, 0);
    if (name == "nowrite") faults.NoWriteAt = ValueOf(fault, 0);
    if (name == "emfile") faults.EmfileLimit = ValueOf(fault, 0);
    if (name == "kill") faults.Kill = true;
    if (name == "threads") faults.ThreadLimit = ValueOf(fault, 0);
  }
  return faults;
}

const TFaults& Faults() {
  static const TFaults faults = ReadFaults();
  return faults;
}

// Descriptors beyond this are never marked.
constexpr int MaxDescriptors = 1 << 16;
std::atomic<bool> Marked[MaxDescriptors];
// What read() and write() have moved through each marked descriptor.
std::atomic<std::int64_t> Streamed[MaxDescriptors];
std::atomic<std::int64_t> OpenMarked{0};
std::atomic<std::int64_t> Calls{0};
std::atomic<std::int64_t> Tally{0};
std::atomic<std::int64_t> BytesRead{0};
// The threads that pthread_create started and that have not ended.
std::atomic<std::int64_t> RunningThreads{0};

bool IsMarked(int descriptor) {
  return descriptor >= 0 && descriptor < MaxDescriptors &&
         Marked[descriptor].load(std::memory_order_relaxed);
}

// The system's own function of that name, the one this library stands for.
template <typename TFunction>
TFunction Next(const char* name) {
  return reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, name));
}

ssize_t Fail(int error) {
  ++Tally;
  errno = error;
  return -1;
}

// A read of count bytes at position of a marked descriptor, or its failure;
// read(count) does it.
template <typename TRead>
ssize_t FaultyRead(std::int64_t position, std::size_t count, TRead read) {
  const TFaults& faults = Faults();
  if (faults.Eintr && Calls++ % 2 == 0) return Fail(EINTR);
  if (faults.ShortBytes > 0 && count > static_cast<std::size_t>(faults.ShortBytes)) {
    ++Tally;
    count = static_cast<std::size_t>(faults.ShortBytes);
  }
  if (faults.EioAt >= 0) {
    if (position >= faults.EioAt) return Fail(EIO);
    count = std::min<std::size_t>(count, static_cast<std::size_t>(faults.EioAt - position));
  }
  const ssize_t delivered = read(count);
  if (delivered > 0) BytesRead += delivered;
  return delivered;
}

template <typename TWrite>
ssize_t FaultyWrite(std::int64_t position, std::size_t count, TWrite write) {
  const TFaults& faults = Faults();
  if (faults.Eintr && Calls++ % 2 == 0) return Fail(EINTR);
  if (faults.EnospcAt >= 0) {
    if (position >= faults.EnospcAt) return Fail(ENOSPC);
    count = std::min<std::size_t>(count, static_cast<std::size_t>(faults.EnospcAt - position));
  }
  if (faults.NoWriteAt >= 0) {
    if (position >= faults.NoWriteAt) {
      ++Tally;
      return 0;
    }
    count = std::min<std::size_t>(count, static_cast<std::size_t>(faults.NoWriteAt - position));
  }
  return write(count);
}

bool MatchesPath(const char* path) {
  const TFaults& faults = Faults();
  return !faults.StdinOnly && !faults.Path.empty() && path != nullptr &&
         std::strstr(path, faults.Path.c_str()) != nullptr;
}

// True when an open of a matching path must fail with EMFILE; it ends the
// process where the faults say so.
bool OpenMustFail() {
  const TFaults& faults = Faults();
  if (faults.Kill) ::raise(SIGKILL);
  return faults.EmfileLimit >= 0 && OpenMarked.load() >= faults.EmfileLimit;
}

// Opens through open(), marking what it gives for a matching path, or fails
// with EMFILE where the limit says so.
template <typename TOpen>
int FaultyOpen(const char* path, TOpen open) {
  if (!MatchesPath(path)) return open();
  if (OpenMustFail()) return static_cast<int>(Fail(EMFILE));
  const int descriptor = open();
  if (descriptor >= 0 && descriptor < MaxDescriptors) {
    Streamed[descriptor] = 0;
    Marked[descriptor] = true;
    ++OpenMarked;
  }
  return descriptor;
}

mode_t ModeArgument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// A thread's start and argument, carried to the thread that ends its count.
struct TThreadStart {
  void* (*Start)(void*);
  void* Argument;
};

void* RunCounted(void* carried) {
  const TThreadStart start = *static_cast<TThreadStart*>(carried);
  delete static_cast<TThreadStart*>(carried);
  void* const result = start.Start(start.Argument);
  --RunningThreads;
  return result;
}

__attribute__((constructor)) void MarkStandardInput() {
  if (Faults().StdinOnly) Marked[0] = true;
}

// Writes the count to the file that the variable names, if it names one.
void WriteCount(const char* variable, std::int64_t count) {
  const char* file = std::getenv(variable);
  if (file == nullptr) return;
  static const auto realOpen = Next<int (*)(const char*, int, ...)>("open");
  static const auto realWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
  const int descriptor = realOpen(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) return;
  const std::string text = std::to_string(count) + "\n";
  (void)realWrite(descriptor, text.data(), text.size());
  ::close(descriptor);
}

__attribute__((destructor)) void WriteTallies() {
  WriteCount("HSUM_FAULT_TALLY", Tally.load());
  WriteCount("HSUM_READ_TALLY", BytesRead.load());
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  static const auto real = Next<int (*)(const char*, int, ...)>("open");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return FaultyOpen(path, [&] { return real(path, flags, mode); });
}

int openat(int folder, const char* path, int flags, ...) {
  static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return FaultyOpen(path, [&] { return real(folder, path, flags, mode); });
}

int close(int descriptor) {
  static const auto real = Next<int (*)(int)>("close");
  if (IsMarked(descriptor) && !Faults().StdinOnly) {
    Marked[descriptor] = false;
    --OpenMarked;
  }
  return real(descriptor);
}

ssize_t read(int descriptor, void* buffer, size_t count) {
  static const auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (!IsMarked(descriptor)) return real(descriptor, buffer, count);
  const ssize_t result = FaultyRead(Streamed[descriptor].load(), count,
                                    [&](std::size_t cut) { return real(descriptor, buffer, cut); });
  if (result > 0) Streamed[descriptor] += result;
  return result;
}

ssize_t pread(int descriptor, void* buffer, size_t count, off_t offset) {
  static const auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (!IsMarked(descriptor)) return real(descriptor, buffer, count, offset);
  return FaultyRead(offset, count,
                    [&](std::size_t cut) { return real(descriptor, buffer, cut, offset); });
}

ssize_t pread64(int descriptor, void* buffer, size_t count, off64_t offset) {
  static const auto real = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  if (!IsMarked(descriptor)) return real(descriptor, buffer, count, offset);
  return FaultyRead(offset, count,
                    [&](std::size_t cut) { return real(descriptor, buffer, cut, offset); });
}

ssize_t write(int descriptor, const void* buffer, size_t count) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (!IsMarked(descriptor)) return real(descriptor, buffer, count);
  const ssize_t result = FaultyWrite(Streamed[descriptor].load(), count, [&](std::size_t cut) {
    return real(descriptor, buffer, cut);
  });
  if (result > 0) Streamed[descriptor] += result;
  return result;
}

ssize_t pwrite(int descriptor, const void* buffer, size_t count, off_t offset) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (!IsMarked(descriptor)) return real(descriptor, buffer, count, offset);
  return FaultyWrite(offset, count,
                     [&](std::size_t cut) { return real(descriptor, buffer, cut, offset); });
}

ssize_t pwrite64(int descriptor, const void* buffer, size_t count, off64_t offset) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (!IsMarked(descriptor)) return real(descriptor, buffer, count, offset);
  return FaultyWrite(offset, count,
                     [&](std::size_t cut) { return real(descriptor, buffer, cut, offset); });
}

// The ring's open of path: 1 marks the file, whose reads then come to
// hsum_ring_read, 0 leaves it alone, -EMFILE fails it.
int hsum_ring_open(const char* path) {
  if (!MatchesPath(path)) return 0;
  if (OpenMustFail()) {
    Fail(EMFILE);
    return -EMFILE;
  }
  ++OpenMarked;
  return 1;
}

// A ring read of count bytes at position of a marked file, which delivered
// result (or failed with -result): what the faults make of it. Its bytes are
// in the buffer already, so a cut read keeps the first of them.
long hsum_ring_read(long long position, unsigned long count, long result) {
  if (result < 0) return result;
  const ssize_t delivered = FaultyRead(position, count, [&](std::size_t cut) {
    return std::min<ssize_t>(result, static_cast<ssize_t>(cut));
  });
  return delivered < 0 ? -errno : delivered;
}

void hsum_ring_close() { --OpenMarked; }

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
  static const auto real =
      Next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  const std::int64_t limit = Faults().ThreadLimit;
  if (limit < 0) return real(thread, attributes, start, argument);
  if (++RunningThreads > limit) {
    --RunningThreads;
    ++Tally;
    return EAGAIN;
  }
  auto* carried = new TThreadStart{start, argument};
  const int result = real(thread, attributes, &RunCounted, carried);
  if (result != 0) {
    delete carried;
    --RunningThreads;
  }
  return result;
}

}  // extern "C"
