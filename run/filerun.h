// filerun.h - a run over a list of files: each one opened, hashed and shown
// with the lines of a run, one after the other or by worker threads.
//
// The run shows what every file's turn shows before its sum: the "Reading
// file: " line and the progress line, or "Error opening file: " or "Error
// reading file: " when the file fails. The sum line itself is the caller's,
// since a check prints it with its verdict.
#ifndef HSUM_RUN_FILERUN_H_
#define HSUM_RUN_FILERUN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/bdtimer.h"
#include "run/hashpool.h"
#include "run/runstate.h"
#include "streams/stream.h"
#include "streams/strmcache.h"

namespace hsum {

enum THashOutcome { hoHashed, hoOpenFailed, hoReadFailed };

// One file of the run, as the run hands it back.
struct TFileResult {
  // The file's place in the run's list, and its path.
  std::size_t Index = 0;
  std::wstring Path;
  THashOutcome Outcome = hoHashed;
  // Once hashed: the digest as 32 lower-case hexadecimal digits, and the
  // bytes hashed.
  std::wstring DigestHex;
  std::int64_t Size = 0;
};

// A run over a list of files, the one source of their order and of the
// totals: it hashes the files in the list's order, one after the other or
// ahead on worker threads, and hands each one back in turn.
class TFileRun {
 public:
  // A run over count files whose paths pathAt gives: one after the other with
  // workers < 2 (every block checks the progress timer, through
  // state.Hasher), else hashed ahead by that many worker threads. pathAt is
  // called from the worker threads, so it must only read.
  TFileRun(TPathSource pathAt, std::size_t count, int workers, RunState& state);
  ~TFileRun();
  TFileRun(const TFileRun&) = delete;
  TFileRun& operator=(const TFileRun&) = delete;

  // True once every file has been handed back.
  bool Done() const { return Next >= Count; }
  // The index of the file that HashNext hands back next.
  std::size_t NextIndex() const { return Next; }

  // Hashes the next file of the list and shows its lines up to its sum line:
  // "Reading file: " and the progress, or the line of its failure, which
  // counts in state.FailedFiles. The line writers find the file in state too:
  // its path in CurrentPath, and once hashed its digest in DigestHex and its
  // size in CurrentFileSize. The caller shows the sum line, then calls
  // CountHashed.
  const TFileResult& HashNext();

  // Adds the file just hashed and shown to the totals: its size, and in the
  // one-after-the-other run its time, which ends just after its sum line.
  void CountHashed();

  // After the last file: in the threaded run, files overlap, so the totals'
  // time is the run's own.
  void Finish();

 private:
  // The file's turn in the one-after-the-other run.
  void HashHere(const TInputName& input);
  // The file's turn when the workers hash it: waits for them, showing its
  // lines as the one-after-the-other run does.
  void AwaitWorkers();

  RunState& State;
  const TPathSource PathAt;
  const std::size_t Count;
  std::size_t Next = 0;
  TFileResult Result;
  // The threaded run's workers, and the time since they started; null in the
  // one-after-the-other run.
  std::unique_ptr<THashPool> Pool;
  TBdTimer Phase;
  // The one-after-the-other run's streams take one another's buffers.
  TSpareWindows Spares;
  TSpareWindows::TUse UseSpares{Spares};
};

// Takes the list file itself out of state.FileList and hashes every other
// entry in turn, printing each file's lines and sum (with PlainOutput, its
// md5sum-format line alone) and entering it in the sum list; with workers > 1
// that many threads hash ahead of the one that prints, and the lines, their
// order and the list stay the same.
void HashFileList(RunState& state, int workers);

// A file's turn in the one-after-the-other run, the file being open as file:
// "Reading file: ", the digest with its progress, and "Error reading file: "
// when the file delivers fewer bytes than its size (shortened while it is
// hashed) or a read of it fails; then it counts as failed, with the read's
// system code in state.ErrorCode (0 for a file that ended early). Bytes beyond
// the size it had when hashing began are not hashed. With toEnd, the data has
// no known length and is hashed to its end (the standard input, a pipe).
THashOutcome HashOpenedFile(RunState& state, std::unique_ptr<TStream> file, bool toEnd = false);

// "Reading file: " and the path fitted to the line, padded to the line width.
std::wstring ReadingLine(const std::wstring& path);

// "MD5: %-74s" filled with the digest and a verdict (a check's " OK"): the sum
// line, LineWidth characters or more.
std::wstring SumLine(const std::wstring& digestHex, const std::wstring& verdict = L"");

// A line about a file: prefix, then path fitted to width (FitPath), and, for
// a line of a list being checked (lineNumber > 0), " (line n)" within that
// width, with a path that ends in a blank quoted so that the blank shows.
std::wstring FileLineText(const std::wstring& prefix, const std::wstring& path, int width,
                          std::int64_t lineNumber = 0);

// Why a file could not be hashed, as "hsum: <name>: <reason>" gives it: the
// system's message for errorCode, or for 0 "Not a regular file" (hoOpenFailed)
// or the reason of a file that ended before its size (hoReadFailed).
std::wstring FailureReason(THashOutcome outcome, std::uint32_t errorCode);

// An error about a file (or a list) as md5sum writes one on the standard
// error stream: "hsum: <name>: <reason>".
std::wstring FileErrorLine(const std::wstring& name, const std::wstring& reason);

// The line that a file which did not open gets: "Error opening file: " and its
// path, or with PlainOutput "hsum: <name>: <reason>" on the standard error
// stream, the name from state.ShownName, the reason from state.ErrorCode. With
// state.NotFoundIsMissing, a file that is not there gets no line and does not count as failed: the
// caller reports it.
void ReportOpenError(RunState& state, const std::wstring& path);

// Prints the total line: the bytes of every file hashed and their rate over
// state.TotalMs; stores the rate in state.Rate.
void WriteTotalLine(RunState& state);

}  // namespace hsum

#endif  // HSUM_RUN_FILERUN_H_
