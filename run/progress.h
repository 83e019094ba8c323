// progress.h - the live progress line while a file is hashed and the browsing
// line while folders are searched.
#ifndef HSUM_RUN_PROGRESS_H_
#define HSUM_RUN_PROGRESS_H_

#include <cstdint>
#include <string>

#include "console/console.h"
#include "digest/idhash.h"
#include "run/runstate.h"

namespace hsum {

// The driver's digest object: MD5 that, after every 64-byte block, shows the
// progress line once ProgressTimer's interval has passed since the last one.
// The check costs one tick read and a comparison per block.
class TProgressMD5 : public TIdHashMessageDigest5 {
 public:
  explicit TProgressMD5(RunState& state) : State(state) {}
  void TransformBlock() override;

 private:
  RunState& State;
};

// Rewrites the current console line with the size of the file being hashed,
// the percentage read, the bytes read and the rate since its digest began, and
// stores the rate in State.Rate. Does nothing while no file is being hashed. An
// empty file shows 100 %: all of its bytes have been read. Data of unknown
// length (a negative size) shows the bytes read and the rate alone.
void ShowProgress(RunState& state);

// The progress line of the file being hashed, position bytes into it: what
// ShowProgress shows, for a file that another thread hashes.
void ShowProgressAt(RunState& state, std::int64_t position);

// Writes "Browsing ", the folder shortened to fit, and the number of files
// found so far, padded to the line width and followed by a carriage return, so
// that the next line overwrites it.
void ShowBrowsing(TConsole& console, const std::wstring& folder, std::int32_t filesFound);

// The line of a folder that could not be searched, for the error stream:
// "Cannot search folder: <folder> (<the system's text for systemError>)".
std::wstring CannotSearchLine(const std::wstring& folder, std::uint32_t systemError);

}  // namespace hsum

#endif  // HSUM_RUN_PROGRESS_H_
