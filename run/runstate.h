// runstate.h - RunState: what the lines of a file's turn and the progress
// display read while a run or a check hashes files, and the totals that the
// total line shows. A file's own results come back in TFileResult; what its
// lines show besides the file comes with it, in a TReportContext.
#ifndef HSUM_RUN_RUNSTATE_H_
#define HSUM_RUN_RUNSTATE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "console/bdtimer.h"
#include "console/console.h"
#include "digest/idhash.h"
#include "lists/sumlist.h"
#include "platform/platform.h"
#include "run/reportcontext.h"
#include "streams/stream.h"

namespace hsum {

class TRunProgress;

struct RunState {
  explicit RunState(TConsole& console, TTickSource tickSource = nullptr)
      : Console(console), ProgressTimer(tickSource), FileTimer(tickSource), RunTimer(tickSource) {}

  // The stream of the file being hashed, which the file's turn owns; null
  // while no file is being hashed.
  TStream* CurrentStream = nullptr;
  // The report context of the file whose turn it is, which the progress line
  // that the digest shows reads; set by the run for that turn alone, null
  // between turns.
  const TReportContext* CurrentReport = nullptr;
  // The digest of the one-after-the-other run, which shows the progress line;
  // worker threads have digests of their own.
  std::unique_ptr<TIdHash> Hasher;
  // The sums' format, and whether the standard output carries the sum lines
  // alone (an md5sum format without a list file).
  TOutputFormat Format = ofHsum;
  bool PlainOutput = false;
  // The transfer rate last computed, in MB/sec.
  double Rate = 0;
  std::int64_t CurrentFileSize = 0;
  // The run's totals, which only the run adds to: the bytes of the files
  // hashed and the time that their rate is over.
  std::int64_t TotalBytes = 0;
  std::int64_t TotalMs = 0;
  // Files hashed to their end, and files that were selected but could not
  // be opened or read to the end.
  std::int32_t HashedFiles = 0;
  std::int32_t FailedFiles = 0;
  // Files that are hashed as expected leave no lines: their "Reading file: "
  // and progress lines show on a terminal only while they are read.
  bool Quiet = false;
  TConsole& Console;
  // The line of the whole run, while a run of several files shows one; the
  // digest of the one-after-the-other run shows it instead of the progress
  // line of the file.
  TRunProgress* WholeRun = nullptr;
  // Throttles the progress line: started with ProgressLineInterval,
  // restarted per file.
  TBdTimer ProgressTimer;
  // Started when the hashing of each file begins.
  TBdTimer FileTimer;
  // Made with the state, at start-up: the time that the whole run takes.
  TBdTimer RunTimer;
};

}  // namespace hsum

#endif  // HSUM_RUN_RUNSTATE_H_
