// listfile.h - a sum list's file on disk: the one writer through which a run
// and an update save their lists.
//
// The file is created with the list's first bytes and kept open; later
// bytes go where the last save ended, and a save that fails is cut back to
// that end, so that no part of a line stays. A file that someone else wrote
// to, or that lost its name, is written whole again by its name.
#ifndef HSUM_LISTS_LISTFILE_H_
#define HSUM_LISTS_LISTFILE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace hsum {

class TListFile {
 public:
  // Receives a list's bytes in pieces, in order.
  using TChunkSink = std::function<void(std::string_view bytes)>;
  // Hands a whole list to the sink.
  using TRender = std::function<void(const TChunkSink& sink)>;

  explicit TListFile(std::wstring path) : FilePath(std::move(path)) {}
  TListFile(const TListFile&) = delete;
  TListFile& operator=(const TListFile&) = delete;

  const std::wstring& Path() const { return FilePath; }
  // True from a write to the close.
  bool IsOpen() const { return File != nullptr; }

  // Creates the file, replacing one of its name, with the bytes that render
  // hands over, and keeps it open. Raises EFCreateError ("Cannot create file
  // ...") or EWriteError (ListWriteError); after a failed write the file is
  // empty and closed.
  void Write(const TRender& render);
  // Writes bytes after those of the last save. False, with nothing written,
  // when the file no longer has the length that the last save left or has
  // lost its name: the caller writes it whole again. Raises EWriteError when
  // the write fails; the file is then cut back to the last save's end.
  bool Append(std::string_view bytes);
  // Closes the file; nothing when it is not open. Raises EWriteError when
  // the close fails, which can be a write that the system had deferred.
  void Close();
  // Closes the file and deletes it: one that is not wanted after all.
  void Discard();

 private:
  const std::wstring FilePath;
  platform::TFilePtr File;
  // The bytes that the file holds.
  std::int64_t Saved = 0;
};

}  // namespace hsum

#endif  // HSUM_LISTS_LISTFILE_H_
