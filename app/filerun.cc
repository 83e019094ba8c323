// filerun.cc - the sequential and the threaded run over a list of files.
#include "app/filerun.h"

#include <cstdint>

#include "app/errors.h"
#include "app/filestream.h"
#include "app/format.h"
#include "app/hashpool.h"
#include "app/progress.h"
#include "streams/strmcache.h"

namespace hsum {
namespace {

// A file's failure as md5sum reports it: "hsum: <name>: <reason>".
void ReportPlainError(RunState& state, const std::wstring& reason) {
  state.Console.WriteErrorLine(L"hsum: " + state.ShownName + L": " + reason);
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

void ReportReadError(RunState& state) {
  ++state.FailedFiles;
  if (state.PlainOutput) {
    ReportPlainError(state, L"Read error, or the file was shortened while it was read");
    return;
  }
  state.Console.ReplaceLine(PadLine(
      FileLineText(L"Error reading file: ", state.CurrentPath, ErrorPathWidth, state.ListLine)));
}

class TSequentialRun : public TFileRun {
 public:
  THashOutcome HashNext(RunState& state) override {
    std::unique_ptr<TStream> file = OpenInput(state.CurrentPath, &state.ErrorCode);
    if (!file) {
      ReportOpenError(state);
      return hoOpenFailed;
    }
    return HashOpenedFile(state, std::move(file));
  }

  void Finish(RunState&) override {}
};

// The reporter's longest sleep while it waits for a file: a safety net, since
// the workers wake it for large files and for batches of small ones.
constexpr std::uint32_t LongestWait = 20;

class TThreadedRun : public TFileRun {
 public:
  TThreadedRun(TPathSource pathAt, std::size_t count, int workers, RunState& state)
      : Phase(state.FileTimer.TickSource),
        Pool(std::move(pathAt), count, workers, state.FileTimer.TickSource) {
    Phase.Start(0);
  }

  THashOutcome HashNext(RunState& state) override {
    const TFileSlot& slot = Await(state, Next);
    const int fileState = slot.State.load(std::memory_order_acquire);
    ++Next;
    if (fileState == fsOpenFailed) {
      state.ErrorCode = slot.ErrorCode;
      ReportOpenError(state);
      return hoOpenFailed;
    }
    if (fileState == fsReadFailed) {
      ReportReadError(state);
      return hoReadFailed;
    }
    state.DigestHex = slot.DigestHex;
    return hoHashed;
  }

  // Files overlap, so their times do not add up: the rate is over the phase.
  void CountHashedFile(RunState& state) override { state.TotalBytes += state.CurrentFileSize; }
  void Finish(RunState& state) override { state.TotalMs += Phase.ElapsedMs(); }

 private:
  // Waits for the workers to finish file index, showing its lines as the
  // sequential run does.
  const TFileSlot& Await(RunState& state, std::size_t index) {
    const TFileSlot* slot = &Pool.Wait(index, false, LongestWait);
    while (slot->State.load(std::memory_order_acquire) == fsWaiting) {
      slot = &Pool.Wait(index, false, LongestWait);
    }
    if (slot->State.load(std::memory_order_acquire) == fsOpenFailed) return *slot;
    state.CurrentFileSize = slot->Size;
    ReportReading(state);
    state.FileTimer.StartTick = slot->StartTick;
    state.ProgressTimer.Restart();
    const auto interval = static_cast<std::uint32_t>(state.ProgressTimer.Interval);
    while (!IsFinished(slot->State.load(std::memory_order_acquire))) {
      if (state.ProgressTimer.ElapsedMs() >= interval) {
        ShowProgressAt(state, slot->Position.load(std::memory_order_relaxed));
        state.ProgressTimer.Restart();
      }
      slot = &Pool.Wait(index, true, LongestWait);
    }
    // Data of unknown length has its size once it is read.
    if (slot->Size < 0) state.CurrentFileSize = slot->Position.load(std::memory_order_relaxed);
    return *slot;
  }

  TBdTimer Phase;
  THashPool Pool;
  std::size_t Next = 0;
};

}  // namespace

std::unique_ptr<TFileRun> MakeFileRun(std::function<std::wstring(std::size_t)> pathAt,
                                      std::size_t count, int workers, RunState& state) {
  if (workers < 2) return std::make_unique<TSequentialRun>();
  return std::make_unique<TThreadedRun>(std::move(pathAt), count, workers, state);
}

void TFileRun::CountHashedFile(RunState& state) {
  state.TotalBytes += state.CurrentFileSize;
  state.TotalMs += state.FileTimer.ElapsedMs();
}

THashOutcome HashOpenedFile(RunState& state, std::unique_ptr<TStream> file) {
  state.CurrentStream = std::make_unique<TReadCacheStream>(file.release(), true);
  state.CurrentFileSize = state.CurrentStream->Size();
  ReportReading(state);

  state.FileTimer.Start(0);
  state.ProgressTimer.Restart();
  const bool toEnd = IsStdinPath(state.CurrentPath);
  std::optional<std::wstring> digest =
      DigestFileHex(*state.Hasher, *state.CurrentStream, state.CurrentFileSize, toEnd);
  if (toEnd) state.CurrentFileSize = state.CurrentStream->Position();
  state.CurrentStream.reset();
  if (!digest) {
    ReportReadError(state);
    return hoReadFailed;
  }
  state.DigestHex = std::move(*digest);
  return hoHashed;
}

bool IsNotFoundError(std::uint32_t systemError) {
  // ENOENT and ERROR_FILE_NOT_FOUND are both 2.
  return systemError == 2 || (platform::IsWindows && systemError == 3);
}

void ReportOpenError(RunState& state) {
  if (state.NotFoundIsMissing && IsNotFoundError(state.ErrorCode)) return;
  ++state.FailedFiles;
  if (state.PlainOutput) {
    ReportPlainError(state, state.ErrorCode == 0
                                ? std::wstring(L"Not a regular file")
                                : TrimErrorText(platform::SystemErrorText(state.ErrorCode)));
    return;
  }
  state.Console.WriteLine(PadLine(
      FileLineText(L"Error opening file: ", state.CurrentPath, ErrorPathWidth, state.ListLine)));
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
