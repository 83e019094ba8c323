// listfile.cc - a sum list's file on disk.
#include "lists/listfile.h"

#include "console/errors.h"

namespace hsum {

// The first piece creates the file and later ones go at offset Saved: pieces of 10 and 5 bytes are
// written at 0 and 10, leaving Saved at 15.
void TListFile::Write(const TRender& render) {
  // The old file is closed first: Windows keeps a deleted file's name until
  // its last handle is gone.
  File.reset();
  Saved = 0;
  platform::TSaveResult result = platform::srOk;
  std::uint32_t errorCode = 0;
  bool created = false;
  render([&](std::string_view bytes) {
    // The sink cannot stop render, so pieces after a failure are dropped, which keeps the failed
    // call's error code.
    if (result != platform::srOk) return;
    result = created ? platform::WriteListFileAt(*File, Saved, bytes, &errorCode)
                     : platform::CreateListFile(FilePath, bytes, File, errorCode);
    created = true;
    if (result == platform::srOk) Saved += static_cast<std::int64_t>(bytes.size());
  });
  // A render that hands over no piece still makes an empty file.
  if (!created) result = platform::CreateListFile(FilePath, {}, File, errorCode);
  if (result == platform::srOk) return;
  File.reset();
  if (result == platform::srCannotCreate) {
    throw EFCreateError(L"Cannot create file \"" + FilePath + L"\". " + SystemReason(errorCode));
  }
  throw ListWriteError(FilePath, errorCode);
}

bool TListFile::Append(std::string_view bytes) {
  if (!File) return false;
  std::uint32_t errorCode = 0;
  const platform::TSaveResult result = platform::WriteListFileAt(*File, Saved, bytes, &errorCode);
  if (result == platform::srWriteFailed) throw ListWriteError(FilePath, errorCode);
  if (result != platform::srOk) return false;
  // Counted only after success, so a failed or refused append leaves the end where it was.
  Saved += static_cast<std::int64_t>(bytes.size());
  return true;
}

void TListFile::Close() {
  if (!File) return;
  std::uint32_t errorCode = 0;
  if (!platform::CloseListFile(std::move(File), &errorCode)) {
    throw ListWriteError(FilePath, errorCode);
  }
}

void TListFile::Discard() {
  // Saved goes stale here, but Append refuses without a File and Write starts again from 0.
  File.reset();
  platform::DeleteFileByName(FilePath);
}

}  // namespace hsum
