// filestream.cc - the shared-read file stream.
#include "run/filestream.h"

#include <algorithm>

namespace hsum {

// File is declared before OpenedSize and so is initialised first; the size is read through File
// because the parameter has been moved from by then. The file must not be null.
TFileStream::TFileStream(platform::TFilePtr file)
    : File(std::move(file)), OpenedSize(platform::OpenedFileSize(*File)) {}

std::int64_t TFileStream::Size() { return OpenedSize > 0 ? OpenedSize : -1; }

std::int32_t TFileStream::Read(void* buffer, std::int32_t count) {
  if (OpenedSize > 0) {
    // Cuts the read at the opening size: with 1000 bytes, Cursor at 900 and count 4096, it asks
    // for 100. A Cursor at or past the end gives 0, which returns below without a system call.
    count = static_cast<std::int32_t>(std::clamp<std::int64_t>(OpenedSize - Cursor, 0, count));
  }
  if (count <= 0) return 0;
  const std::int32_t delivered = platform::FileReadAt(*File, Cursor, buffer, count, &ErrorCode);
  if (delivered < 0) return -1;
  Cursor += delivered;
  return delivered;
}

std::int32_t TFileStream::Write(const void*, std::int32_t) { return 0; }

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == soCurrent) base = Cursor;
  if (origin == soEnd) {
    base = Size();
    if (base < 0) return -1;
  }
  // Added as unsigned so that an absurd offset wraps instead of being
  // undefined; a result below 0 is refused like any position before the start.
  const auto target = static_cast<std::int64_t>(static_cast<std::uint64_t>(base) +
                                                static_cast<std::uint64_t>(offset));
  if (target < 0) return -1;
  // A target past the end is accepted; where the size is known, the next Read then delivers 0.
  Cursor = target;
  return Cursor;
}

std::unique_ptr<TFileStream> OpenSharedRead(const std::wstring& path, std::uint32_t* errorCode) {
  platform::TFilePtr file = platform::OpenSharedReadFile(path, errorCode);
  if (!file) return nullptr;
  return std::make_unique<TFileStream>(std::move(file));
}

std::int32_t TPipeStream::Read(void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  const std::int32_t delivered = Pipe ? platform::ReadPipe(*Pipe, buffer, count, &ErrorCode, Stop)
                                      : platform::ReadStdin(buffer, count, &ErrorCode, Stop);
  if (delivered < 0) return -1;
  BytesRead += delivered;
  return delivered;
}

std::int32_t TPipeStream::Write(const void*, std::int32_t) { return 0; }

std::int64_t TPipeStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // After 4096 bytes read, offset 0 from soCurrent and offset 4096 from soBeginning both return
  // 4096, while offset 0 from soBeginning gives -1.
  const std::int64_t target = origin == soCurrent ? BytesRead + offset : offset;
  return origin != soEnd && target == BytesRead ? BytesRead : -1;
}

TInputName NamedInput(const std::wstring& path) {
  std::uint32_t attributes = 0;
  // The standard input's name is tested first, so it is never looked up as a path. The mask keeps
  // both bits, so a path with the folder bit set does not match; a failed lookup leaves piped
  // false, and the later open reports the error.
  const bool piped =
      IsStdinPath(path) ||
      (platform::GetPathAttributes(path, attributes) == platform::eSuccess &&
       (attributes & (platform::aDevice | platform::aDirectory)) == platform::aDevice);
  return {path, piped};
}

std::unique_ptr<TStream> OpenInput(const TInputName& input, std::uint32_t* errorCode,
                                   const std::atomic<bool>* stop) {
  if (IsStdinPath(input.Path)) return std::make_unique<TPipeStream>(stop);
  if (!input.ToEnd) {
    // Only an unknown kind costs the extra look at the file; a kind that the search settled is
    // taken as it is.
    if (input.Kind == fkSpecial ||
        (input.Kind == fkUnknown && platform::IsSpecialFile(input.Path))) {
      // FailureReason turns code 0 with hoOpenFailed into "Not a regular file".
      if (errorCode != nullptr) *errorCode = 0;
      return nullptr;
    }
    return OpenSharedRead(input.Path, errorCode);
  }
  platform::TFilePtr pipe = platform::OpenPipeFile(input.Path, errorCode, stop);
  if (!pipe) return nullptr;
  return std::make_unique<TPipeStream>(std::move(pipe), stop);
}

}  // namespace hsum
