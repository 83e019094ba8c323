// posix_process.cc - process start, arguments, clock and locale on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "platform/posix/posix_longpath.h"
#include "text/utf8.h"

namespace hsum::platform {
namespace {

std::vector<std::wstring>& SavedArguments() {
  static std::vector<std::wstring> arguments;
  return arguments;
}

wchar_t LowerChar(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

std::wstring LowerCase(std::wstring_view text) {
  std::wstring lowered(text);
  for (wchar_t& c : lowered) c = LowerChar(c);
  return lowered;
}

// Keeps descriptors 0 to 2 taken when the program was started with one of
// them closed (hsum - <&-): the next file opened would get it, and be read as
// the standard input, or receive the console's lines. /dev/null opened the
// other way round fails every use as the closed descriptor did (EBADF), so
// that the failure is still reported as it was.
void ReserveStandardDescriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", (descriptor == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    // The lowest free descriptor is this one; anything else is given back.
    if (opened >= 0 && opened != descriptor) ::close(opened);
  }
}

}  // namespace

void StartProcess(int argc, char** argv) {
  ReserveStandardDescriptors();
  signal(SIGPIPE, SIG_IGN);
  std::setlocale(LC_COLLATE, "");
  std::setlocale(LC_CTYPE, "");
  auto& arguments = SavedArguments();
  arguments.clear();
  for (int i = 1; i < argc; ++i) arguments.push_back(DecodeUtf8Escaped(argv[i]));
}

std::vector<std::wstring> ArgumentList() { return SavedArguments(); }

std::optional<std::wstring> CommandLineText() { return std::nullopt; }

std::uint32_t TickCount() {
  // Called after every 64-byte block: the coarse clock is read from memory
  // without a system call, and its millisecond resolution is all that is needed.
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(now.tv_sec) * 1000 +
                                    now.tv_nsec / 1000000);
}

TNumberSeparators UserNumberSeparators() {
  // Only the numeric category is switched, and only for this read: the rest of
  // the program formats numbers itself.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "");
  const std::lconv* conventions = std::localeconv();
  TNumberSeparators separators{DecodeUtf8Escaped(conventions->thousands_sep),
                               DecodeUtf8Escaped(conventions->decimal_point)};
  std::setlocale(LC_NUMERIC, previous.c_str());
  return separators;
}

wchar_t CollationKeyChar(wchar_t c) { return LowerChar(c); }

int CompareCollationKeys(const std::wstring& a, const std::wstring& b) {
  return std::wcscoll(a.c_str(), b.c_str());
}

bool CollatesByCodePoint() {
#if defined(__GLIBC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // glibc's wcscoll is wcscmp where the collation has no rules; the count is
  // a word item, which nl_langinfo hands back in the low bits of its pointer.
  return static_cast<std::uint32_t>(
             reinterpret_cast<std::uintptr_t>(::nl_langinfo(_NL_COLLATE_NRULES))) == 0;
#else
  const std::string name = std::setlocale(LC_COLLATE, nullptr);
  return name == "C" || name == "POSIX";
#endif
}

bool SameTextIgnoreCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && LowerCase(a) == LowerCase(b);
}

void* AllocateBuffers() {
  // Mapped with room to spare, so that a block aligned to its size lies
  // inside; the spare ends go back at once.
  const std::size_t mapped = 2 * BufferBlockBytes;
  void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  auto* start = static_cast<std::uint8_t*>(mapping);
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
  const std::size_t head = (BufferBlockBytes - address % BufferBlockBytes) % BufferBlockBytes;
  std::uint8_t* block = start + head;
  if (head > 0) munmap(start, head);
  munmap(block + BufferBlockBytes, mapped - head - BufferBlockBytes);
  // Only advice: without large pages the block works page by page.
#ifdef MADV_HUGEPAGE
  madvise(block, BufferBlockBytes, MADV_HUGEPAGE);
#endif
  return block;
}

void FreeBuffers(void* block) {
  if (block != nullptr) munmap(block, BufferBlockBytes);
}

int ProcessorCount() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return 1;
  const int count = CPU_COUNT(&allowed);
  return count > 0 ? count : 1;
}

bool IsOnRotationalDisk(const std::wstring& path) {
  struct stat status {};
  if (StatLongPath(EncodeUtf8Escaped(path), status) != 0) return false;
  const std::string device = "/sys/dev/block/" + std::to_string(major(status.st_dev)) + ":" +
                             std::to_string(minor(status.st_dev));
  // A partition has no queue or device of its own; its disk's are one folder up.
  for (const char* disk : {"", "/.."}) {
    std::ifstream flag(device + disk + "/queue/rotational");
    char value = 0;
    if (!(flag >> value)) continue;
    // A virtio disk says nothing of its medium, and the guest then takes it for
    // a rotating one: that flag tells nothing.
    std::error_code error;
    const std::filesystem::path driver =
        std::filesystem::read_symlink(device + disk + "/device/driver", error);
    if (!error && driver.filename() == "virtio_blk") return false;
    return value == '1';
  }
  return false;
}

}  // namespace hsum::platform
