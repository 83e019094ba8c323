// filerun.h - a run over a list of files: each one opened, hashed and shown
// with the lines of a run, one after the other or by worker threads.
//
// The run shows what every file's turn shows before its sum: the "Reading
// file: " line and the progress line, or "Error opening file: " or "Error
// reading file: " when the file fails. The sum line itself is the caller's,
// since a check prints it with its verdict.
#ifndef HSUM_APP_FILERUN_H_
#define HSUM_APP_FILERUN_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/runstate.h"
#include "streams/stream.h"

namespace hsum {

enum THashOutcome { hoHashed, hoOpenFailed, hoReadFailed };

class TFileRun {
 public:
  virtual ~TFileRun() = default;

  // Hashes the next file of the list, which the caller has made
  // state.CurrentPath, and shows it. On hoHashed, state.DigestHex holds its
  // 32 lower-case hexadecimal digits and state.CurrentFileSize its size, and
  // the caller prints the sum line and then calls CountHashedFile. A file that
  // fails counts in state.FailedFiles.
  virtual THashOutcome HashNext(RunState& state) = 0;

  // Adds the file just hashed and shown to the totals: its size, and in the
  // one-after-the-other run its time up to now.
  virtual void CountHashedFile(RunState& state);

  // After the last file: adds to state.TotalMs the time that the totals' rate
  // is over.
  virtual void Finish(RunState& state) = 0;
};

// A run over count paths that pathAt gives by index: one file after the
// other with workers < 2 (every block checks the progress timer, through
// state.Hasher), else hashed ahead by that many worker threads. pathAt is
// called from the worker threads, so it must only read.
std::unique_ptr<TFileRun> MakeFileRun(std::function<std::wstring(std::size_t)> pathAt,
                                      std::size_t count, int workers, RunState& state);

// A file's turn in the one-after-the-other run, the file being open as file:
// "Reading file: ", the digest with its progress, and "Error reading file: "
// when the file delivers fewer bytes than its size (shortened while it is
// hashed, or a read error); then it counts as failed. Bytes beyond the size it
// had when hashing began are not hashed.
THashOutcome HashOpenedFile(RunState& state, std::unique_ptr<TStream> file);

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

// True for the system's codes of a file that is not there (ENOENT;
// ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND on Windows).
bool IsNotFoundError(std::uint32_t systemError);

// The line that a file which did not open gets: "Error opening file: ", or
// with PlainOutput "hsum: <name>: <reason>" on the standard error stream, the
// reason from state.ErrorCode. With state.NotFoundIsMissing, a file that is not
// there gets no line and does not count as failed: the caller reports it.
void ReportOpenError(RunState& state);

// Prints the total line: the bytes of every file hashed and their rate over
// state.TotalMs; stores the rate in state.Rate.
void WriteTotalLine(RunState& state);

}  // namespace hsum

#endif  // HSUM_APP_FILERUN_H_
