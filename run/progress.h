// progress.h - the live progress line while a file is hashed, the line of the
// whole run while several are, and the browsing line while folders are
// searched.
#ifndef HSUM_RUN_PROGRESS_H_
#define HSUM_RUN_PROGRESS_H_

#include <cstddef>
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

// A progress line, a file's or the whole run's, is rewritten at most this
// often, in milliseconds.
constexpr std::int32_t ProgressLineInterval = 250;

// What the line of the whole run counts.
struct TRunCounts {
  // The files finished (hashed or failed) of all the run's files.
  std::size_t Files = 0;
  std::size_t TotalFiles = 0;
  // The bytes hashed, and the bytes of all the files where the search found
  // every length; -1 where it did not.
  std::int64_t Bytes = 0;
  std::int64_t TotalBytes = -1;
  // The time since the hashing began, which the rate and the time left are
  // over, and the time since the run began.
  std::int64_t HashingMs = 0;
  std::int64_t RunMs = 0;
  // The share read of the file in turn (0 to 1), which counts with the files
  // finished where the share done goes by the files.
  double FileInTurn = 0;
};

// The line of the whole run, of at most width characters: "Run: ", the share
// done (of the bytes where their total is known, else of the files), then as
// many of these as fit, in this order: the files done of the total, the bytes
// done (of their total where it is known), the rate over all workers, the
// run's time so far, and the time left, which shows once the hashing has
// taken a second.
std::wstring RunProgressLine(const TRunCounts& counts, int width);

// The whole run's progress at the foot of the screen, while a run of several
// files hashes them: shown when the run starts, at most every
// ProgressLineInterval while it runs, and once more at its end before it goes.
class TRunProgress {
 public:
  // The line of a run of files whose lengths add up to bytes (-1: unknown).
  TRunProgress(RunState& state, std::size_t files, std::int64_t bytes);

  // What is finished: the run sets these as files end.
  std::size_t FilesDone = 0;
  std::int64_t BytesDone = 0;

  // True once the interval has passed since the line was last shown.
  bool Due() const;
  // Shows the line now, counting inFlight bytes more than BytesDone: those
  // hashed so far of the file in turn, whose length is inTurnSize (-1 or 0
  // where there is none or it is not known).
  void Show(std::int64_t inFlight = 0, std::int64_t inTurnSize = -1);
  // Shows the last line, then wipes it: the lines that end the run take its
  // place.
  void Finish();

 private:
  RunState& State;
  const std::size_t TotalFiles;
  const std::int64_t TotalBytes;
  TBdTimer Timer;
  TBdTimer Hashing;
};

// Writes "Browsing ", the folder shortened to fit, and the number of files
// found so far, padded to the line width and followed by a carriage return, so
// that the next line overwrites it.
void ShowBrowsing(TConsole& console, const std::wstring& folder, std::int32_t filesFound);

// The line of a folder that could not be searched, for the error stream:
// "Cannot search folder: <folder> (<the system's text for systemError>)".
std::wstring CannotSearchLine(const std::wstring& folder, std::uint32_t systemError);

}  // namespace hsum

#endif  // HSUM_RUN_PROGRESS_H_
