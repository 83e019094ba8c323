// filerun.cc - the sequential and the threaded run over a list of files.
#include "run/filerun.h"

#include <cstdint>

#include "console/errors.h"
#include "run/filestream.h"
#include "console/format.h"
#include "run/hashpool.h"
#include "run/progress.h"
#include "lists/sumlist.h"
#include "streams/strmcache.h"

namespace hsum {
namespace {

// A file's failure as md5sum reports it, under the name it is shown by.
void ReportPlainError(RunState& state, const std::wstring& reason) {
  state.Console.WriteErrorLine(FileErrorLine(state.ShownName, reason));
}

void ReportReading(RunState& state) {
  if (state.PlainOutput) return;
  const std::wstring line = ReadingLine(state.CurrentPath);
  if (!state.Quiet) {
    state.Console.WriteLine(line);
  } else if (state.Console.IsTerminal()) {
    // Shown while the file is read; the next line covers it.
    state.Console.WriteAndReturn(line);
  }
}

// The reason is the system's for a read that failed (state.ErrorCode), and
// stands for a file that ended before its size otherwise. The hsum line of
// the standard input names no file that could be looked at, so its reason
// follows on the standard error stream.
void ReportReadError(RunState& state) {
  ++state.FailedFiles;
  const std::wstring reason = FailureReason(hoReadFailed, state.ErrorCode);
  if (state.PlainOutput) {
    ReportPlainError(state, reason);
    return;
  }
  state.Console.ReplaceLine(PadLine(
      FileLineText(L"Error reading file: ", state.CurrentPath, ErrorPathWidth, state.ListLine)));
  if (IsStdinPath(state.CurrentPath)) {
    state.Console.WriteErrorLine(L"Read error on the standard input (" + reason + L")");
  }
}

// The reporter's longest sleep while it waits for a file: a safety net, since
// the workers wake it for large files and for batches of small ones.
constexpr std::uint32_t LongestWait = 20;

}  // namespace

TFileRun::TFileRun(TPathSource pathAt, std::size_t count, int workers, RunState& state)
    : State(state), PathAt(std::move(pathAt)), Count(count), Phase(state.FileTimer.TickSource) {
  if (workers < 2) return;
  Pool = std::make_unique<THashPool>(PathAt, count, workers, state.FileTimer.TickSource);
  Phase.Start(0);
}

TFileRun::~TFileRun() = default;

const TFileResult& TFileRun::HashNext() {
  Result.Index = Next++;
  const TInputName input = PathAt(Result.Index);
  Result.Path = input.Path;
  Result.DigestHex.clear();
  Result.Size = 0;
  State.CurrentPath = Result.Path;
  if (Pool) {
    AwaitWorkers();
  } else {
    HashHere(input);
  }
  if (Result.Outcome == hoHashed) {
    Result.DigestHex = State.DigestHex;
    Result.Size = State.CurrentFileSize;
  }
  return Result;
}

void TFileRun::HashHere(const TInputName& input) {
  std::unique_ptr<TStream> file = OpenInput(input, &State.ErrorCode);
  if (!file) {
    ReportOpenError(State, State.CurrentPath);
    Result.Outcome = hoOpenFailed;
    return;
  }
  Result.Outcome = HashOpenedFile(State, std::move(file), input.ToEnd);
}

void TFileRun::AwaitWorkers() {
  const TFileSlot* slot = &Pool->Wait(Result.Index, false, LongestWait);
  while (slot->State.load(std::memory_order_acquire) == fsWaiting) {
    slot = &Pool->Wait(Result.Index, false, LongestWait);
  }
  if (slot->State.load(std::memory_order_acquire) == fsOpenFailed) {
    State.ErrorCode = slot->ErrorCode;
    ReportOpenError(State, State.CurrentPath);
    Result.Outcome = hoOpenFailed;
    return;
  }
  State.CurrentFileSize = slot->Size;
  ReportReading(State);
  State.FileTimer.StartTick = slot->StartTick;
  State.ProgressTimer.Restart();
  const auto interval = static_cast<std::uint32_t>(State.ProgressTimer.Interval);
  while (!IsFinished(slot->State.load(std::memory_order_acquire))) {
    if (State.ProgressTimer.ElapsedMs() >= interval) {
      ShowProgressAt(State, slot->Position.load(std::memory_order_relaxed));
      State.ProgressTimer.Restart();
    }
    slot = &Pool->Wait(Result.Index, true, LongestWait);
  }
  // Data of unknown length has its size once it is read.
  if (slot->Size < 0) State.CurrentFileSize = slot->Position.load(std::memory_order_relaxed);
  if (slot->State.load(std::memory_order_acquire) == fsReadFailed) {
    State.ErrorCode = slot->ErrorCode;
    ReportReadError(State);
    Result.Outcome = hoReadFailed;
    return;
  }
  State.DigestHex = slot->DigestHex;
  Result.Outcome = hoHashed;
}

void TFileRun::CountHashed() {
  State.TotalBytes += Result.Size;
  if (!Pool) State.TotalMs += State.FileTimer.ElapsedMs();
}

void TFileRun::Finish() {
  if (Pool) State.TotalMs += Phase.ElapsedMs();
}

void HashFileList(RunState& state, int workers) {
  TPathStore& files = state.FileList;
  files.RemoveIf([&state](const std::wstring& path) { return IsSumListFile(state, path); });
  TFileRun run(
      [&state, &files](std::size_t index) {
        return TInputName(files.Path(index), state.Origins[files.Origin(index)].ReadToEnd);
      },
      files.Size(), workers, state);
  while (!run.Done()) {
    if (state.PlainOutput) {
      const std::size_t index = run.NextIndex();
      const TFileOrigin& origin = state.Origins[files.Origin(index)];
      state.ShownName = origin.Shown + files.Path(index).substr(origin.FolderLength);
    }
    if (run.HashNext().Outcome != hoHashed) continue;
    if (state.PlainOutput) {
      state.Console.WriteDataLine(Md5sumLine(state.Format, state.DigestHex, state.ShownName));
    } else {
      state.Console.ReplaceLine(SumLine(state.DigestHex));
    }
    run.CountHashed();
    if (!state.ListFileName.empty()) AddFileSum(state);
  }
  run.Finish();
}

THashOutcome HashOpenedFile(RunState& state, std::unique_ptr<TStream> file, bool toEnd) {
  state.CurrentStream = std::make_unique<TReadCacheStream>(file.release(), true);
  // The stream's window belongs to the run's spare windows: it goes back
  // before the run ends, also when a line that cannot be written (a closed
  // pipe) ends the run from inside the file's turn.
  struct TStreamCloser {
    RunState& State;
    ~TStreamCloser() { State.CurrentStream.reset(); }
  } closer{state};
  state.CurrentFileSize = state.CurrentStream->Size();
  ReportReading(state);

  state.FileTimer.Start(0);
  state.ProgressTimer.Restart();
  std::optional<std::wstring> digest =
      DigestFileHex(*state.Hasher, *state.CurrentStream, state.CurrentFileSize, toEnd);
  if (toEnd) state.CurrentFileSize = state.CurrentStream->Position();
  state.ErrorCode = state.CurrentStream->ReadErrorCode();
  state.CurrentStream.reset();
  if (!digest) {
    ReportReadError(state);
    return hoReadFailed;
  }
  state.DigestHex = std::move(*digest);
  return hoHashed;
}

std::wstring FailureReason(THashOutcome outcome, std::uint32_t errorCode) {
  if (errorCode == 0) {
    return outcome == hoReadFailed ? L"Read error, or the file was shortened while it was read"
                                   : L"Not a regular file";
  }
  return TrimErrorText(platform::SystemErrorText(errorCode));
}

std::wstring FileErrorLine(const std::wstring& name, const std::wstring& reason) {
  return L"hsum: " + name + L": " + reason;
}

void ReportOpenError(RunState& state, const std::wstring& path) {
  if (state.NotFoundIsMissing && platform::IsNotFound(state.ErrorCode)) return;
  ++state.FailedFiles;
  const std::wstring reason = FailureReason(hoOpenFailed, state.ErrorCode);
  if (state.PlainOutput) {
    ReportPlainError(state, reason);
    return;
  }
  state.Console.WriteLine(
      PadLine(FileLineText(L"Error opening file: ", path, ErrorPathWidth, state.ListLine)));
  // "Not found" is what the line says by itself; any other reason (no
  // access, a folder, no regular file) is worth its own line.
  if (!platform::IsNotFound(state.ErrorCode)) {
    state.Console.WriteErrorLine(FileErrorLine(path, reason));
  }
}

std::wstring ReadingLine(const std::wstring& path) {
  return PadLine(L"Reading file: " + FitPath(path, ReadingPathWidth));
}

std::wstring SumLine(const std::wstring& digestHex, const std::wstring& verdict) {
  return L"MD5: " + PadRight(digestHex + verdict, DigestFieldWidth);
}

std::wstring FileLineText(const std::wstring& prefix, const std::wstring& path, int width,
                          std::int64_t lineNumber) {
  if (lineNumber <= 0) return prefix + FitPath(path, width);
  const std::wstring where = L" (line " + std::to_wstring(lineNumber) + L")";
  width -= static_cast<int>(where.size());
  if (path.empty() || path.back() != L' ') return prefix + FitPath(path, width) + where;
  return prefix + L"'" + FitPath(path, width - 2) + L"'" + where;
}

void WriteTotalLine(RunState& state) {
  state.Rate = TransferRate(state.TotalBytes, state.TotalMs);
  state.Console.ReplaceLine(PadLine(L"Total Size: " + FormatByteCount(state.TotalBytes) + L", " +
                                    FormatNumber(state.Rate, 1, false) + L" MB/sec"));
}

}  // namespace hsum
