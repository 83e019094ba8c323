// filerun.h - a run over a list of files: each one opened, hashed and shown
// with the lines of a run, one after the other or by worker threads.
//
// The run shows what every file's turn shows before its sum: the "Reading
// file: " line and the progress line, or "Error opening file: " or "Error
// reading file: " when the file fails. The sum line itself is the caller's,
// since a check prints it with its verdict.
//
// The run/ folder hashes a list of files: this run, the pool of worker threads
// and its SIMD lanes, the file stream, the SIMD level, and RunState, which the
// lines of a file's turn and the progress line read.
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
#include "run/progress.h"
#include "run/reportcontext.h"
#include "run/runstate.h"
#include "streams/stream.h"
#include "streams/strmcache.h"
#include "targets/pathstore.h"

namespace hsum {

class TListUpdate;

enum THashOutcome { hoHashed, hoOpenFailed, hoReadFailed };

// How a target was given on the command line: its files are named Shown
// followed by their full path after its first FolderLength characters, as
// find | xargs md5sum would name them.
struct TFileOrigin {
  std::wstring Shown;
  std::size_t FolderLength = 0;
  // The target is data of unknown length, read to its end: the standard
  // input, or a pipe or device named on the command line.
  bool ReadToEnd = false;
};

// The files a run hashes, in the run's order: each one's full path (or the
// name of the standard input), with the index in Origins of the target that
// selected it.
struct TSelectedFiles {
  TPathStore Paths;
  std::vector<TFileOrigin> Origins;
};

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
  // Once failed: the system's code of the failure (0 on POSIX for something
  // that is not a regular file, and for a file that ended before its size).
  std::uint32_t ErrorCode = 0;
};

// A run over a list of files, the one source of their order and of the
// totals: it hashes the files in the list's order, one after the other or
// ahead on worker threads, and hands each one back in turn.
class TFileRun {
 public:
  // A run over count files whose paths pathAt gives: one after the other with
  // workers < 2 (every block checks the progress timer, through
  // state.Hasher), else hashed ahead by that many worker threads, or as many
  // as the system starts, and one after the other when it starts none. The
  // workers start with the files of first (THashPool). pathAt is called from
  // the worker threads, so it must only read.
  // With more than one file, and where status lines show, the run shows the
  // line of the whole run at the foot of the screen (TRunProgress) in place
  // of the files' progress lines; totalBytes is what the files' lengths add
  // up to, -1 where that is not known.
  TFileRun(TPathSource pathAt, std::size_t count, int workers, RunState& state,
           std::vector<std::size_t> first = {}, std::int64_t totalBytes = -1);
  ~TFileRun();
  TFileRun(const TFileRun&) = delete;
  TFileRun& operator=(const TFileRun&) = delete;

  // True once every file has been handed back.
  bool Done() const { return Next >= Count; }
  // The index of the file that HashAndShowNext hands back next.
  std::size_t NextIndex() const { return Next; }

  // Hashes the next file of the list and shows its lines up to its sum line:
  // "Reading file: " and the progress, or the line of its failure, which
  // counts in state.FailedFiles; what they show besides the file comes from
  // context. The caller shows the sum line, then calls CountHashed.
  const TFileResult& HashAndShowNext(const TReportContext& context = {});

  // Adds the file just hashed and shown to the totals: its size, and in the
  // one-after-the-other run its time, which ends just after its sum line.
  void CountHashed();

  // After the last file: in the threaded run, files overlap, so the totals'
  // time is the run's own. The line of the whole run shows its end and goes.
  void Finish();

 private:
  // Starts the workers, with workers above 1 and where the system starts
  // any.
  void StartPool(int workers, std::vector<std::size_t> first);
  // The file's turn in the one-after-the-other run.
  void HashHere(const TInputName& input, const TReportContext& context);
  // The file's turn when the workers hash it: waits for them, showing its
  // lines as the one-after-the-other run does.
  void AwaitWorkers(const TReportContext& context);
  // Shows the line of the whole run if its interval has passed, with
  // inFlight bytes read of the file in turn, of inTurnSize.
  void ShowRunProgress(std::int64_t inFlight, std::int64_t inTurnSize);

  RunState& State;
  const TPathSource PathAt;
  const std::size_t Count;
  std::size_t Next = 0;
  TFileResult Result;
  // The threaded run's workers, and the time since they started; null in the
  // one-after-the-other run.
  std::unique_ptr<THashPool> Pool;
  TBdTimer Phase;
  // The line of the whole run; none for one file, or where status lines
  // show nowhere.
  std::unique_ptr<TRunProgress> Progress;
  // The one-after-the-other run's streams take one another's buffers.
  TSpareWindows Spares;
  TSpareWindows::TUse UseSpares{Spares};
};

// Takes the list file itself out of files and hashes every other
// entry in turn, printing each file's lines and sum (with PlainOutput, its
// md5sum-format line alone) and entering it in list; with workers > 1
// that many threads hash ahead of the one that prints, and the lines, their
// order and the list stay the same.
void HashFileList(RunState& state, TSelectedFiles& files, int workers, TSumList& list);

// The run of an update: hashes the files that the update keeps no line for,
// in the run's order, printing their lines as HashFileList does, and adds
// each one hashed to the list.
void HashFilesToAdd(RunState& state, const TSelectedFiles& files, int workers, TListUpdate& update);

// A file's turn in the one-after-the-other run, the file at result.Path being
// open as file: "Reading file: ", the digest with its progress, and "Error
// reading file: " when the file delivers fewer bytes than its size (shortened
// while it is hashed) or a read of it fails; then it counts as failed, with
// the read's system code in result.ErrorCode (0 for a file that ended early).
// Bytes beyond the size it had when hashing began are not hashed. Data of
// unknown length (size -1: the standard input, a pipe, a file that reported
// no length) is hashed to its end. Fills in result's outcome, digest, size
// and code. context is what the lines show besides the file.
void HashOpenedFile(RunState& state, std::unique_ptr<TStream> file, TFileResult& result,
                    const TReportContext& context = {});

// "Reading file: " and the path fitted to the line width (the console's
// ScreenWidth), padded to it.
std::wstring ReadingLine(const std::wstring& path, int width);

// "MD5: ", the digest and a verdict (a check's " OK"), padded to the line
// width: the sum line, which covers the progress lines before it.
std::wstring SumLine(const std::wstring& digestHex, const std::wstring& verdict, int width);

// A line about a file: prefix, then path fitted to width (FitPath), and, for
// a line of a list being checked (lineNumber > 0), " (line n)" within that
// width, with a path that ends in a blank quoted so that the blank shows.
std::wstring FileLineText(const std::wstring& prefix, const std::wstring& path, int width,
                          std::int64_t lineNumber = 0);

// The path of a list line's file fitted to width (FitPath), in quotes when it
// ends in a blank, so that the blank shows.
std::wstring ListedPath(const std::wstring& path, int width);

// Why a file could not be hashed, as "hsum: <name>: <reason>" gives it: the
// system's message for errorCode, or for 0 "Not a regular file" (hoOpenFailed)
// or the reason of a file that ended before its size (hoReadFailed).
std::wstring FailureReason(THashOutcome outcome, std::uint32_t errorCode);

// An error about a file (or a list) as md5sum writes one on the standard
// error stream: "hsum: <name>: <reason>".
std::wstring FileErrorLine(const std::wstring& name, const std::wstring& reason);

// The line that a file which did not open, for the system's errorCode, gets:
// "Error opening file: " and its path (with context's list line), or with
// PlainOutput "hsum: <name>: <reason>" on the standard error stream, the name
// context's ShownName. With context.NotFoundIsMissing, a file that is not
// there gets no line and does not count as failed: the caller reports it.
void ReportOpenError(RunState& state, const TReportContext& context, const std::wstring& path,
                     std::uint32_t errorCode);

// Prints the total line: the bytes of every file hashed and their rate over
// state.TotalMs; stores the rate in state.Rate.
void WriteTotalLine(RunState& state);

// ", time " and the time since the run began (FormatDuration): what the last
// line of a run, a check and an update ends with.
std::wstring RunTimeText(const RunState& state);

// The line after a run's total line: "Files: hashed h, failed f", then, when
// some could not be searched, ", folders not searched n", and the run's time.
void WriteFilesLine(RunState& state, std::int32_t failedFolders);

}  // namespace hsum

#endif  // HSUM_RUN_FILERUN_H_
