// filestream.h - the stream over a file opened for shared reading.
#ifndef HSUM_RUN_FILESTREAM_H_
#define HSUM_RUN_FILESTREAM_H_

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "streams/stream.h"
#include "targets/pathstore.h"

namespace hsum {

// A read-only stream over an open file; destroying it closes the file. It keeps
// its own position and reads there, so that a seek costs no system call. Its
// size is the length the file had when it was opened, and a read stops there,
// so a file read to its end needs no read that finds nothing. A length of 0
// is no promise of no data (the pseudo-files of procfs and sysfs report it
// and have data): such a file has size -1, data of unknown length that is
// read to its end, as md5sum reads it, and an empty file costs the one read
// that finds nothing. A read error returns -1 and leaves the position where
// it was.
class TFileStream : public TStream {
 public:
  explicit TFileStream(platform::TFilePtr file);

  std::int64_t Size() override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::uint32_t ReadErrorCode() const override { return ErrorCode; }
  // Stores nothing: the file is open for reading only.
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  // Returns the new position, or -1 for a position before the start (the
  // position then stays) or from the end of a file that has none.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

 private:
  platform::TFilePtr File;
  // The size when the file was opened; 0 when it reported none.
  std::int64_t OpenedSize;
  std::int64_t Cursor = 0;
  std::uint32_t ErrorCode = 0;
};

// Data of unknown length (size -1), read on from where it stands to its end:
// the standard input, or a pipe or device that platform::OpenPipeFile opened.
// It cannot seek; the position is the number of bytes read. A read error
// returns -1 (a folder or a closed descriptor as the input, a device that
// fails), and so does a read whose wait for data stop ended (ECANCELED on
// POSIX); stop, when given, must outlive the stream.
class TPipeStream : public TStream {
 public:
  // The standard input.
  explicit TPipeStream(const std::atomic<bool>* stop = nullptr) : Stop(stop) {}
  // The pipe or device; destroying the stream closes it.
  explicit TPipeStream(platform::TFilePtr pipe, const std::atomic<bool>* stop = nullptr)
      : Pipe(std::move(pipe)), Stop(stop) {}

  std::int64_t Size() override { return -1; }
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::uint32_t ReadErrorCode() const override { return ErrorCode; }
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  // Only the position itself can be reached: any other target gives -1.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

 private:
  // Null for the standard input.
  platform::TFilePtr Pipe;
  const std::atomic<bool>* Stop;
  std::int64_t BytesRead = 0;
  std::uint32_t ErrorCode = 0;
};

// Opens the file for reading while other programs may go on reading, writing,
// renaming and deleting it. Returns nullptr when it cannot be opened (on POSIX
// also for anything that is not a regular file), with the system's code in
// errorCode when given (platform::OpenSharedReadFile); nothing is reported
// here.
std::unique_ptr<TFileStream> OpenSharedRead(const std::wstring& path,
                                            std::uint32_t* errorCode = nullptr);

// The name that stands for the standard input in a list of files to hash:
// every other entry is a full path.
inline bool IsStdinPath(const std::wstring& path) { return path == L"-"; }

// A file to hash as a list of files names it: its path, whether it is data
// of unknown length read from where it stands to its end, as the standard
// input is and a pipe or device named as a target, what a search found it
// to be, and the length its search found (-1 where none did), which the file
// must still have to be read in a batch without a look at its status. A path
// alone is read to its end when it is the standard input's name, and its kind
// is unknown.
struct TInputName {
  TInputName(std::wstring path) : Path(std::move(path)), ToEnd(IsStdinPath(Path)) {}
  TInputName(std::wstring path, bool toEnd, TFoundKind kind = fkUnknown,
             std::int64_t foundSize = -1)
      : Path(std::move(path)), ToEnd(toEnd), Kind(kind), FoundSize(foundSize) {}
  std::wstring Path;
  bool ToEnd;
  TFoundKind Kind = fkUnknown;
  std::int64_t FoundSize = -1;
};

// The input that a name given on the command line stands for: the standard
// input for its name; a pipe or device (a path that is neither a file nor a
// folder) read to its end; else the file. path is the full path, or the name
// of the standard input.
TInputName NamedInput(const std::wstring& path);

// The standard input for its name, a pipe or device read to its end
// (platform::OpenPipeFile) for an input that is, else OpenSharedRead; nullptr
// when it does not open, with errorCode set as OpenSharedRead sets it. A file
// that is not read to its end opens only as a regular file: one that its
// search found to be special, or that is special when looked at before the
// open where its kind is unknown (platform::IsSpecialFile), is not opened at
// all, and gives errorCode 0, so that no FIFO's writer sees a reader come and
// go and no device does what it does on an open. stop,
// when given, ends the waits of a pipe's open and of its reads and those of
// the standard input, as platform.h says; it must outlive the stream.
std::unique_ptr<TStream> OpenInput(const TInputName& input, std::uint32_t* errorCode = nullptr,
                                   const std::atomic<bool>* stop = nullptr);

}  // namespace hsum

#endif  // HSUM_RUN_FILESTREAM_H_
