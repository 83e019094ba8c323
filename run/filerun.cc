// filerun.cc - the sequential and the threaded run over a list of files.
#include "run/filerun.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <system_error>

#include "console/errors.h"
#include "console/format.h"
#include "lists/listupdate.h"
#include "lists/sumlist.h"
#include "run/filestream.h"
#include "run/hashpool.h"
#include "run/progress.h"
#include "streams/strmcache.h"

namespace hsum {
namespace {

// A file's failure as md5sum reports it, under the name it is shown by.
void ReportPlainError(RunState& state, const TReportContext& context, const std::wstring& reason) {
  state.Console.WriteErrorLine(FileErrorLine(context.ShownName, reason));
}

// Shows line, the file's ReadingLine.
void ShowReading(RunState& state, const std::wstring& line) {
  if (state.PlainOutput) return;
  if (!state.Quiet) {
    state.Console.WriteLine(line);
  } else if (state.Console.IsTerminal()) {
    // Shown while the file is read; the next line covers it.
    state.Console.WriteAndReturn(line);
  }
}

void ReportReading(RunState& state, const std::wstring& path) {
  if (!state.PlainOutput) ShowReading(state, ReadingLine(path, state.Console.ScreenWidth()));
}

// The reason is the system's for a read that failed (file.ErrorCode), and
// stands for a file that ended before its size otherwise. The hsum line of
// the standard input names no file that could be looked at, so its reason
// follows on the standard error stream.
void ReportReadError(RunState& state, const TReportContext& context, const TFileResult& file) {
  ++state.FailedFiles;
  const std::wstring reason = FailureReason(hoReadFailed, file.ErrorCode);
  if (state.PlainOutput) {
    ReportPlainError(state, context, reason);
    return;
  }
  const int width = state.Console.ScreenWidth();
  state.Console.ReplaceLine(PadLine(
      FileLineText(L"Error reading file: ", file.Path, ErrorPathWidth(width), context.ListLine),
      width));
  if (IsStdinPath(file.Path)) {
    state.Console.WriteErrorLine(L"Read error on the standard input (" + reason + L")");
  } else {
    state.Console.WriteErrorLine(FileErrorLine(file.Path, reason));
  }
}

// How long the reporter sleeps at most while it waits for a file: the
// progress interval, or until the next progress line is due. The workers
// wake it once its file is ready, so only a file still being opened or
// hashed lets the wait run out.
std::uint32_t ProgressIntervalMs(const TBdTimer& timer) {
  return static_cast<std::uint32_t>(std::max(timer.Interval, 1));
}

std::uint32_t UntilProgressDue(const TBdTimer& timer) {
  const std::uint32_t interval = ProgressIntervalMs(timer);
  const std::uint32_t elapsed = timer.ElapsedMs();
  return elapsed >= interval ? 1 : interval - elapsed;
}

// How the pool reads: HSUM_READER=plain keeps the plain calls and
// HSUM_READER=batched batches them wherever the system can, for tests and
// comparisons; otherwise they are batched on the file systems where that was
// measured to pay (platform::WholeFileReaderPays of the first file). On 2
// workers and on 10, over 20,000 files of 0-4 KiB, the batches took 0.77 and
// 0.89 of the time.
TFileReads FileReadsFor(const TPathSource& pathAt, std::size_t count) {
  static const std::string request = [] {
    const char* value = std::getenv("HSUM_READER");
    return std::string(value != nullptr ? value : "");
  }();
  if (request == "plain") return frOneByOne;
  if (request == "batched") return frBatched;
  if (count == 0) return frOneByOne;
  const TInputName first = pathAt(0);
  return !first.ToEnd && platform::WholeFileReaderPays(first.Path) ? frBatched : frOneByOne;
}

}  // namespace

TFileRun::TFileRun(TPathSource pathAt, std::size_t count, int workers, RunState& state,
                   std::vector<std::size_t> first, std::int64_t totalBytes)
    : State(state), PathAt(std::move(pathAt)), Count(count), Phase(state.FileTimer.TickSource) {
  StartPool(workers, std::move(first));
  if (count < 2 || !state.Console.ShowsStatus()) return;
  Progress = std::make_unique<TRunProgress>(state, count, totalBytes);
  State.WholeRun = Progress.get();
  Progress->Show();
}

void TFileRun::StartPool(int workers, std::vector<std::size_t> first) {
  if (workers < 2) return;
  TLineMaker readingLine = nullptr;
  if (!State.PlainOutput) {
    readingLine = [width = State.Console.ScreenWidth()](const std::wstring& path) {
      return ReadingLine(path, width);
    };
  }
  try {
    Pool = std::make_unique<THashPool>(PathAt, Count, workers, State.FileTimer.TickSource,
                                       ProcessSimdLevel(), THashPool::DefaultMaxInFlight, nullptr,
                                       std::move(readingLine), std::move(first),
                                       FileReadsFor(PathAt, Count));
  } catch (const std::system_error&) {
    // Not one worker started: the system is short of threads or memory. The
    // files are hashed here one after the other, as with -j:1, whose output
    // is the same; only the rate differs.
    return;
  }
  Phase.Start(0);
}

TFileRun::~TFileRun() {
  if (!Progress) return;
  // A run that ends through an error leaves the line to the error's report.
  State.WholeRun = nullptr;
  State.Console.DropFoot();
}

const TFileResult& TFileRun::HashAndShowNext(const TReportContext& context) {
  Result.Index = Next++;
  Result.DigestHex.clear();
  Result.Size = 0;
  Result.ErrorCode = 0;
  // The progress line reads the context for this turn alone.
  struct TShownReport {
    RunState& State;
    ~TShownReport() { State.CurrentReport = nullptr; }
  } shown{State};
  State.CurrentReport = &context;
  if (Pool) {
    AwaitWorkers(context);
  } else {
    const TInputName input = PathAt(Result.Index);
    Result.Path = input.Path;
    HashHere(input, context);
    if (Progress) {
      ++Progress->FilesDone;
      Progress->BytesDone += Result.Size;
    }
  }
  ShowRunProgress(0, -1);
  return Result;
}

void TFileRun::ShowRunProgress(std::int64_t inFlight, std::int64_t inTurnSize) {
  if (!Progress || !Progress->Due()) return;
  if (Pool) {
    Progress->FilesDone = Pool->FilesFinished();
    Progress->BytesDone = Pool->BytesFinished();
  }
  Progress->Show(inFlight, inTurnSize);
}

void TFileRun::HashHere(const TInputName& input, const TReportContext& context) {
  std::unique_ptr<TStream> file = OpenInput(input, &Result.ErrorCode);
  if (!file) {
    ReportOpenError(State, context, Result.Path, Result.ErrorCode);
    Result.Outcome = hoOpenFailed;
    return;
  }
  HashOpenedFile(State, std::move(file), Result, context);
}

void TFileRun::AwaitWorkers(const TReportContext& context) {
  const std::uint32_t longest = ProgressIntervalMs(State.ProgressTimer);
  const TFileSlot* slot = &Pool->Wait(Result.Index, false, longest);
  while (slot->State.load(std::memory_order_acquire) == fsWaiting) {
    slot = &Pool->Wait(Result.Index, false, longest);
  }
  Result.Path = slot->Path;
  if (slot->State.load(std::memory_order_acquire) == fsOpenFailed) {
    Result.ErrorCode = slot->ErrorCode;
    ReportOpenError(State, context, Result.Path, Result.ErrorCode);
    Result.Outcome = hoOpenFailed;
    return;
  }
  State.CurrentFileSize = slot->Size;
  ShowReading(State, slot->ReadingText);
  State.FileTimer.StartTick = slot->StartTick;
  State.ProgressTimer.Restart();
  const auto interval = static_cast<std::uint32_t>(State.ProgressTimer.Interval);
  while (!IsFinished(slot->State.load(std::memory_order_acquire))) {
    if (Progress) {
      ShowRunProgress(slot->Position.load(std::memory_order_relaxed), slot->Size);
    } else if (State.ProgressTimer.ElapsedMs() >= interval) {
      ShowProgressAt(State, slot->Position.load(std::memory_order_relaxed));
      State.ProgressTimer.Restart();
    }
    slot = &Pool->Wait(Result.Index, true, UntilProgressDue(State.ProgressTimer));
  }
  // Data of unknown length has its size once it is read.
  if (slot->Size < 0) State.CurrentFileSize = slot->Position.load(std::memory_order_relaxed);
  if (slot->State.load(std::memory_order_acquire) == fsReadFailed) {
    Result.ErrorCode = slot->ErrorCode;
    ReportReadError(State, context, Result);
    Result.Outcome = hoReadFailed;
    return;
  }
  Result.DigestHex = slot->DigestHex;
  Result.Size = State.CurrentFileSize;
  Result.Outcome = hoHashed;
}

void TFileRun::CountHashed() {
  ++State.HashedFiles;
  State.TotalBytes += Result.Size;
  if (!Pool) State.TotalMs += State.FileTimer.ElapsedMs();
}

void TFileRun::Finish() {
  if (Pool) State.TotalMs += Phase.ElapsedMs();
  if (!Progress) return;
  if (Pool) {
    Progress->FilesDone = Pool->FilesFinished();
    Progress->BytesDone = Pool->BytesFinished();
  }
  State.WholeRun = nullptr;
  Progress->Finish();
  Progress.reset();
}

namespace {

// The files of a run to start first, as the run numbers them (the n-th is
// the one at indexOf(n)): those whose length, as the search found it, is at
// least a quarter of a worker's share of all the bytes, longest first. Each
// then has a processor of its own from the start, where in its turn it would
// run on alone at the end: on /usr/share, a 76 MB file that sorts late held
// the run up for a fifth of a second. None when there are more of them than
// workers, whose lanes then share them out better.
std::vector<std::size_t> LongFiles(const TPathStore& paths, std::size_t count,
                                   const std::function<std::size_t(std::size_t)>& indexOf,
                                   int workers) {
  if (workers < 2 || !paths.HasBigFiles()) return {};
  const std::int64_t least =
      std::max(paths.KnownBytes() / (4 * std::int64_t{workers}), TPathStore::BigFileBytes);
  std::vector<std::pair<std::int64_t, std::size_t>> found;
  for (std::size_t n = 0; n < count; ++n) {
    const std::int64_t size = paths.BigFileSize(indexOf(n));
    if (size < least) continue;
    if (found.size() == static_cast<std::size_t>(workers)) return {};
    found.emplace_back(size, n);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::size_t> first;
  for (const auto& [size, n] : found) first.push_back(n);
  return first;
}

// What the lengths of count files of paths (the n-th being the one at
// indexOf(n)) add up to, as their search found them; -1 when it did not find
// every one. No file is looked at again: where the search did not look up
// the lengths, the first path tells.
std::int64_t KnownTotalBytes(const TPathStore& paths, std::size_t count,
                             const std::function<std::size_t(std::size_t)>& indexOf) {
  std::int64_t total = 0;
  for (std::size_t n = 0; n < count; ++n) {
    const std::int64_t size = paths.FileSize(indexOf(n));
    if (size < 0) return -1;
    total += size;
  }
  return total;
}

// Hashes count files of files, the n-th being the one at IndexOf(n), in that
// order, printing each file's lines and sum (with PlainOutput, its
// md5sum-format line alone); each file hashed goes to onHashed with its index.
void HashSelected(RunState& state, const TSelectedFiles& files, std::size_t count,
                  const std::function<std::size_t(std::size_t)>& indexOf, int workers,
                  const std::function<void(std::size_t, const TFileResult&)>& onHashed) {
  const TPathStore& paths = files.Paths;
  TFileRun run(
      [&files, &paths, &indexOf](std::size_t n) {
        const std::size_t index = indexOf(n);
        return TInputName(paths.Path(index), files.Origins[paths.Origin(index)].ReadToEnd,
                          paths.Kind(index), paths.FileSize(index));
      },
      count, workers, state, LongFiles(paths, count, indexOf, workers),
      state.Console.ShowsStatus() ? KnownTotalBytes(paths, count, indexOf) : -1);
  TReportContext context;
  while (!run.Done()) {
    const std::size_t index = indexOf(run.NextIndex());
    if (state.PlainOutput) {
      const TFileOrigin& origin = files.Origins[paths.Origin(index)];
      context.ShownName = origin.Shown + paths.Path(index).substr(origin.FolderLength);
    }
    const TFileResult& file = run.HashAndShowNext(context);
    if (file.Outcome != hoHashed) continue;
    if (state.PlainOutput) {
      state.Console.WriteDataLine(Md5sumLine(state.Format, file.DigestHex, context.ShownName));
    } else {
      state.Console.ReplaceLine(SumLine(file.DigestHex, L"", state.Console.ScreenWidth()));
    }
    run.CountHashed();
    onHashed(index, file);
  }
  run.Finish();
}

}  // namespace

void HashFileList(RunState& state, TSelectedFiles& files, int workers, TSumList& list) {
  if (list.HasFile()) {
    files.Paths.RemoveIf([&list](const std::wstring& path) { return list.IsListFile(path); });
  }
  HashSelected(
      state, files, files.Paths.Size(), [](std::size_t n) { return n; }, workers,
      [&list](std::size_t, const TFileResult& file) { list.Add(file.Path, file.DigestHex); });
}

void HashFilesToAdd(RunState& state, const TSelectedFiles& files, int workers,
                    TListUpdate& update) {
  const std::vector<std::uint32_t> indexes = update.FilesToHash();
  // No threads to start for one file or none.
  const int threads = indexes.size() < 2 ? 1 : workers;
  HashSelected(
      state, files, indexes.size(), [&indexes](std::size_t n) { return indexes[n]; }, threads,
      [&update](std::size_t index, const TFileResult& file) { update.Add(index, file.DigestHex); });
}

void HashOpenedFile(RunState& state, std::unique_ptr<TStream> file, TFileResult& result,
                    const TReportContext& context) {
  // The file's turn owns its stream, whose window comes from the run's spare
  // windows: the stream goes within the turn, also when a line that cannot be
  // written (a closed pipe) ends the run from inside it. The progress line
  // sees it only while the turn lasts.
  auto stream = std::make_unique<TReadCacheStream>(file.release(), true);
  struct TShownStream {
    RunState& State;
    ~TShownStream() { State.CurrentStream = nullptr; }
  } shown{state};
  state.CurrentStream = stream.get();
  state.CurrentFileSize = stream->Size();
  ReportReading(state, result.Path);

  state.FileTimer.Start(0);
  state.ProgressTimer.Restart();
  std::optional<std::wstring> digest = DigestFileHex(*state.Hasher, *stream, state.CurrentFileSize);
  // Data of unknown length has its size once it is read.
  if (state.CurrentFileSize < 0) state.CurrentFileSize = stream->Position();
  result.ErrorCode = stream->ReadErrorCode();
  state.CurrentStream = nullptr;
  stream.reset();
  if (!digest) {
    result.Outcome = hoReadFailed;
    ReportReadError(state, context, result);
    return;
  }
  result.Outcome = hoHashed;
  result.DigestHex = std::move(*digest);
  result.Size = state.CurrentFileSize;
}

std::wstring FailureReason(THashOutcome outcome, std::uint32_t errorCode) {
  if (errorCode == 0 && outcome == hoReadFailed) {
    return L"Read error, or the file was shortened while it was read";
  }
  return SystemReason(errorCode);
}

std::wstring FileErrorLine(const std::wstring& name, const std::wstring& reason) {
  return L"hsum: " + name + L": " + reason;
}

void ReportOpenError(RunState& state, const TReportContext& context, const std::wstring& path,
                     std::uint32_t errorCode) {
  if (context.NotFoundIsMissing && platform::IsNotFound(errorCode)) return;
  ++state.FailedFiles;
  const std::wstring reason = FailureReason(hoOpenFailed, errorCode);
  if (state.PlainOutput) {
    ReportPlainError(state, context, reason);
    return;
  }
  const int width = state.Console.ScreenWidth();
  state.Console.WriteLine(PadLine(
      FileLineText(L"Error opening file: ", path, ErrorPathWidth(width), context.ListLine), width));
  // The reason goes to the standard error stream, not found included, so
  // that it shows on the screen while the output goes to a log.
  state.Console.WriteErrorLine(FileErrorLine(FitPath(path, WholeWidth), reason));
}

std::wstring ReadingLine(const std::wstring& path, int width) {
  return PadLine(L"Reading file: " + FitPath(path, ReadingPathWidth(width)), width);
}

std::wstring SumLine(const std::wstring& digestHex, const std::wstring& verdict, int width) {
  return PadLine(L"MD5: " + digestHex + verdict, width);
}

std::wstring FileLineText(const std::wstring& prefix, const std::wstring& path, int width,
                          std::int64_t lineNumber) {
  if (lineNumber <= 0) return prefix + FitPath(path, width);
  const std::wstring where = L" (line " + std::to_wstring(lineNumber) + L")";
  return prefix + ListedPath(path, width - static_cast<int>(where.size())) + where;
}

std::wstring ListedPath(const std::wstring& path, int width) {
  if (path.empty() || path.back() != L' ') return FitPath(path, width);
  return L"'" + FitPath(path, width - 2) + L"'";
}

void WriteTotalLine(RunState& state) {
  state.Rate = TransferRate(state.TotalBytes, state.TotalMs);
  state.Console.ReplaceLine(PadLine(L"Total Size: " + FormatByteCount(state.TotalBytes) + L", " +
                                        FormatNumber(state.Rate, 1, false) + L" MB/sec",
                                    state.Console.ScreenWidth()));
}

std::wstring RunTimeText(const RunState& state) {
  return L", time " + FormatDuration(state.RunTimer.ElapsedMs());
}

void WriteFilesLine(RunState& state, std::int32_t failedFolders) {
  const std::wstring folders =
      failedFolders > 0 ? L", folders not searched " + std::to_wstring(failedFolders) : L"";
  state.Console.WriteLine(PadLine(L"Files: hashed " + std::to_wstring(state.HashedFiles) +
                                      L", failed " + std::to_wstring(state.FailedFiles) + folders +
                                      RunTimeText(state),
                                  state.Console.ScreenWidth()));
}

}  // namespace hsum
