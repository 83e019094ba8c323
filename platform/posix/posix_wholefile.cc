// posix_wholefile.cc - small files read whole through io_uring, a batch of
// them with one system call.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <vector>

#include "platform/platform.h"
#include "text/utf8.h"

#ifdef HSUM_HAVE_LIBURING
#include <liburing.h>
#endif

// The tests' fault library (tests/faults.cc) defines these to make the ring's
// opens and reads fail as it makes the plain calls fail; in a program run
// without it they are null. hsum_ring_open is asked before a path is opened:
// 0 to open it, 1 to open it with its reads handed to hsum_ring_read, or a
// negative error code for the open's failure. hsum_ring_read gets the
// position, the bytes asked for and the system's result, and gives the
// result to take. hsum_ring_close is told when a file of the second kind is
// closed.
extern "C" {
__attribute__((weak)) int hsum_ring_open(const char* path);
__attribute__((weak)) long hsum_ring_read(long long position, unsigned long count, long result);
__attribute__((weak)) void hsum_ring_close();
}

namespace hsum::platform {

bool WholeFileReaderPays(const std::wstring& path) {
  struct statfs status {};
  if (::statfs(EncodeUtf8Escaped(path).c_str(), &status) != 0) return false;
  switch (static_cast<unsigned long>(status.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0xF2F52010:  // F2FS
    case 0x01021994:  // tmpfs
      return true;
    default:
      return false;
  }
}

#ifndef HSUM_HAVE_LIBURING

std::unique_ptr<TWholeFileReader> OpenWholeFileReader(std::size_t) { return nullptr; }

#else

namespace {

// What a completion answers, kept in its user data beside the file's index.
enum TRingOperation : std::uint64_t { roOpen, roRead, roClose };

std::uint64_t UserData(std::size_t file, TRingOperation operation) {
  return (static_cast<std::uint64_t>(file) << 2) | operation;
}

// One ring, and two sets of direct descriptors: a batch opens its files in
// one set while the closes of the batch before, sent with its opens, empty
// the other, so that no open waits for a close to be done first.
class TRingReader final : public TWholeFileReader {
 public:
  TRingReader(io_uring ring, std::size_t files)
      : Ring(ring), Files(files), States(files), Names(files) {}
  ~TRingReader() override {
    // The ring's end closes the direct descriptors still open.
    io_uring_queue_exit(&Ring);
  }

  void ReadWhole(std::span<TWholeFile> files) override;

 private:
  // A file of the batch as it is read.
  struct TState {
    // The length that its status gave, or that was found, which its reads
    // must deliver; one found before must also be the end.
    std::int64_t Length = 0;
    bool EndToFind = false;
    std::int64_t Read = 0;
    bool Opened = false;
    bool Marked = false;
  };

  // The descriptor slot of the batch's file index.
  unsigned Slot(std::size_t index) const { return static_cast<unsigned>(SetBase + index); }
  io_uring_sqe* Entry();
  // Asks for the bytes of file index that have not come yet, and for one
  // more where its end must be found.
  void QueueRead(TWholeFile& file, std::size_t index);
  static unsigned Asked(const TState& state) {
    return static_cast<unsigned>(state.Length - state.Read + (state.EndToFind ? 1 : 0));
  }
  // Takes the answer to a read.
  void Answered(TWholeFile& file, std::size_t index, long result);

  io_uring Ring;
  const std::size_t Files;
  std::vector<TState> States;
  std::vector<std::string> Names;
  std::size_t SetBase = 0;
  std::size_t ReadsInFlight = 0;
  bool Broken = false;
};

io_uring_sqe* TRingReader::Entry() {
  io_uring_sqe* entry = io_uring_get_sqe(&Ring);
  if (entry != nullptr) return entry;
  // The queue holds an open, a read and a close a file; a full one is sent
  // on to make room.
  io_uring_submit(&Ring);
  return io_uring_get_sqe(&Ring);
}

void TRingReader::QueueRead(TWholeFile& file, std::size_t index) {
  const TState& state = States[index];
  io_uring_sqe* entry = Entry();
  const auto read = static_cast<std::size_t>(state.Read);
  io_uring_prep_read(entry, static_cast<int>(Slot(index)), file.Buffer + read, Asked(state), read);
  entry->flags |= IOSQE_FIXED_FILE;
  io_uring_sqe_set_data64(entry, UserData(index, roRead));
  ++ReadsInFlight;
}

void TRingReader::Answered(TWholeFile& file, std::size_t index, long result) {
  TState& state = States[index];
  if (state.Marked && hsum_ring_read != nullptr && result != -ECANCELED) {
    result = hsum_ring_read(state.Read, Asked(state), result);
  }
  if (result == -EINTR) {
    QueueRead(file, index);
    return;
  }
  // A read that failed, one that finds the end before the length (a file cut
  // short, a pseudo-file whose status promises more than it has) and bytes
  // beyond a length found (a file grown since): read again the usual way,
  // which tells why.
  if (result < 0) return;
  if (result == 0) {
    if (state.EndToFind && state.Read == state.Length) file.Length = state.Length;
    return;
  }
  state.Read += result;
  if (state.Read > state.Length) return;
  if (state.Read == state.Length && !state.EndToFind) {
    file.Length = state.Length;
  } else {
    QueueRead(file, index);
  }
}

void TRingReader::ReadWhole(std::span<TWholeFile> files) {
  for (TWholeFile& file : files) file.Length = -1;
  if (Broken) return;
  SetBase = SetBase == 0 ? Files : 0;
  const std::size_t count = std::min(files.size(), Files);
  for (std::size_t i = 0; i < count; ++i) {
    TWholeFile& file = files[i];
    TState& state = States[i];
    state = TState{};
    Names[i] = EncodeUtf8Escaped(*file.Path);
    // The length comes from the status of the path, as the plain open takes
    // it from the status of the file it opened: the reads must deliver it
    // all. A length found by the search saves that look, which cost a tenth
    // of the processor time over a tree of small files, and is taken only
    // where the file ends there now. What is not a regular file of 1 to
    // Capacity bytes is not opened: a pseudo-file that reports 0 may have
    // data, and a FIFO or a device may act on its open.
    const auto fits = [&file](std::int64_t length) {
      return length > 0 && static_cast<std::uint64_t>(length) <= file.Capacity;
    };
    struct stat status {};
    if (file.FoundLength >= 0) {
      if (!fits(file.FoundLength) || !fits(file.FoundLength + 1)) continue;
      state.Length = file.FoundLength;
      state.EndToFind = true;
    } else if (::stat(Names[i].c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
               fits(status.st_size)) {
      state.Length = static_cast<std::int64_t>(status.st_size);
    } else {
      continue;
    }
    if (hsum_ring_open != nullptr) {
      const int fault = hsum_ring_open(Names[i].c_str());
      if (fault < 0) continue;
      state.Marked = fault == 1;
    }
    // O_NONBLOCK keeps a FIFO's open from waiting for a writer; its read
    // then fails or finds nothing, and it goes the usual way. A direct
    // descriptor belongs to no process table, so O_CLOEXEC is not allowed.
    io_uring_sqe* open = Entry();
    io_uring_prep_openat_direct(open, AT_FDCWD, Names[i].c_str(), O_RDONLY | O_NONBLOCK, 0,
                                Slot(i));
    open->flags |= IOSQE_IO_LINK;
    io_uring_sqe_set_data64(open, UserData(i, roOpen));
    QueueRead(file, i);
  }
  while (ReadsInFlight > 0 && !Broken) {
    const int sent = io_uring_submit_and_wait(&Ring, 1);
    // A ring that stops working leaves its files unread; so do the batches
    // after it.
    if (sent < 0 && sent != -EINTR && sent != -EAGAIN && sent != -EBUSY) Broken = true;
    io_uring_cqe* answer = nullptr;
    unsigned seen = 0;
    unsigned head = 0;
    io_uring_for_each_cqe(&Ring, head, answer) {
      ++seen;
      const std::uint64_t data = io_uring_cqe_get_data64(answer);
      const std::size_t index = static_cast<std::size_t>(data >> 2);
      switch (static_cast<TRingOperation>(data & 3)) {
        case roOpen:
          States[index].Opened = answer->res >= 0;
          break;
        case roRead:
          --ReadsInFlight;
          Answered(files[index], index, answer->res);
          break;
        case roClose:
          break;
      }
    }
    io_uring_cq_advance(&Ring, seen);
  }
  // Closed with the next batch's opens; only a failed close is answered.
  for (std::size_t i = 0; i < count; ++i) {
    if (Broken) files[i].Length = -1;
    if (States[i].Marked && hsum_ring_close != nullptr) hsum_ring_close();
    if (!States[i].Opened || Broken) continue;
    io_uring_sqe* close = Entry();
    io_uring_prep_close_direct(close, Slot(i));
    close->flags |= IOSQE_CQE_SKIP_SUCCESS;
    io_uring_sqe_set_data64(close, UserData(i, roClose));
  }
}

}  // namespace

std::unique_ptr<TWholeFileReader> OpenWholeFileReader(std::size_t files) {
  if (files == 0) return nullptr;
  // Three entries a file (its open, its read, the close of the file before
  // it in its slot) and room for reads again after short ones.
  unsigned entries = 8;
  while (entries < 4 * files) entries *= 2;
  io_uring ring{};
  // The ring's work runs when this thread waits for it, not when the kernel
  // interrupts it (kernel 6.1 on); without those flags on older kernels.
  if (io_uring_queue_init(entries, &ring, IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN) <
          0 &&
      io_uring_queue_init(entries, &ring, 0) < 0) {
    return nullptr;
  }
  if (io_uring_register_files_sparse(&ring, static_cast<unsigned>(2 * files)) < 0) {
    io_uring_queue_exit(&ring);
    return nullptr;
  }
  return std::make_unique<TRingReader>(ring, files);
}

#endif

}  // namespace hsum::platform
