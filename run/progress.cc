// progress.cc - the progress and browsing lines.
#include "run/progress.h"

#include <algorithm>
#include <vector>

#include "console/format.h"
#include "platform/platform.h"

namespace hsum {

void TProgressMD5::TransformBlock() {
  TIdHashMessageDigest5::TransformBlock();
  if (TRunProgress* run = State.WholeRun) {
    if (run->Due() && State.CurrentStream) {
      run->Show(State.CurrentStream->Position(), State.CurrentFileSize);
    }
    return;
  }
  TBdTimer& timer = State.ProgressTimer;
  // Read as a signed number, a difference that wrapped through 2^31 is
  // negative and shows the line too, so that a stale start never stops it.
  const auto elapsed = static_cast<std::int32_t>(timer.ElapsedMs());
  if (elapsed >= timer.Interval || elapsed < 0) {
    ShowProgress(State);
    timer.Restart();
  }
}

void ShowProgress(RunState& state) {
  if (state.CurrentStream) ShowProgressAt(state, state.CurrentStream->Position());
}

void ShowProgressAt(RunState& state, std::int64_t position) {
  if (state.Quiet && !state.Console.IsTerminal()) return;
  // Read as a signed number, a clock that seems to run backwards counts as
  // the shortest time.
  const auto elapsed = static_cast<std::int32_t>(state.FileTimer.ElapsedMs());
  state.Rate = TransferRate(position, elapsed);
  const std::wstring rate = FormatNumber(state.Rate, 1, false) + L" MB/sec)";
  std::wstring text;
  if (state.CurrentFileSize < 0) {
    // Data of unknown length: how much has come, and how fast.
    text = L"File Size: unknown, " + FormatByteCount(position) + L" read (" + rate;
  } else {
    const std::int64_t percent =
        state.CurrentFileSize > 0 ? 100 * position / state.CurrentFileSize : 100;
    text = L"File Size: " + FormatByteCount(state.CurrentFileSize) + L", " +
           std::to_wstring(percent) + L" % complete (" + FormatByteCount(position) + L"; " + rate;
  }
  // The carriage return that starts the line counts as one of its characters.
  const std::size_t width = static_cast<std::size_t>(state.Console.StatusWidth()) - 1;
  if (state.CurrentReport != nullptr) {
    const std::wstring& place = state.CurrentReport->ListPosition;
    if (text.size() + place.size() <= width) text += place;
  }
  state.Console.RewriteInPlace(PadRight(text, static_cast<int>(width)));
}

std::wstring RunProgressLine(const TRunCounts& counts, int width) {
  const bool byBytes = counts.TotalBytes > 0;
  double share = 1;
  if (byBytes) {
    share = static_cast<double>(counts.Bytes) / static_cast<double>(counts.TotalBytes);
  } else if (counts.TotalFiles > 0) {
    share = (static_cast<double>(counts.Files) + counts.FileInTurn) /
            static_cast<double>(counts.TotalFiles);
  }
  // Files that grew while they were hashed can take the bytes past their
  // total.
  share = std::clamp(share, 0.0, 1.0);
  const auto grouped = [](auto value) { return FormatNumber(static_cast<double>(value), 0, true); };
  std::wstring line = L"Run: " + std::to_wstring(static_cast<int>(share * 100)) + L" %";
  std::vector<std::wstring> fields{
      grouped(counts.Files) + L" of " + grouped(counts.TotalFiles) + L" files",
      FormatByteCount(counts.Bytes) +
          (counts.TotalBytes >= 0 ? L" of " + FormatByteCount(counts.TotalBytes) : L""),
      FormatNumber(TransferRate(counts.Bytes, counts.HashingMs), 1, false) + L" MB/sec",
      L"time " + FormatDuration(counts.RunMs)};
  // The time left is an estimate from the share done: only once there is
  // something to go by.
  if (counts.HashingMs >= 1000 && share > 0 && share < 1) {
    const double left = static_cast<double>(counts.HashingMs) * (1 - share) / share;
    fields.push_back(FormatDuration(static_cast<std::int64_t>(left)) + L" left");
  }
  for (const std::wstring& field : fields) {
    if (line.size() + 2 + field.size() > static_cast<std::size_t>(width)) break;
    line += L", " + field;
  }
  return line;
}

TRunProgress::TRunProgress(RunState& state, std::size_t files, std::int64_t bytes)
    : State(state),
      TotalFiles(files),
      TotalBytes(bytes),
      Timer(state.FileTimer.TickSource),
      Hashing(state.FileTimer.TickSource) {
  Timer.Start(ProgressLineInterval);
  Hashing.Start(0);
}

bool TRunProgress::Due() const {
  return Timer.ElapsedMs() >= static_cast<std::uint32_t>(Timer.Interval);
}

void TRunProgress::Show(std::int64_t inFlight, std::int64_t inTurnSize) {
  TRunCounts counts;
  counts.Files = FilesDone;
  counts.TotalFiles = TotalFiles;
  if (inTurnSize > 0) {
    counts.FileInTurn =
        std::min(static_cast<double>(inFlight) / static_cast<double>(inTurnSize), 1.0);
  }
  counts.Bytes = BytesDone + inFlight;
  counts.TotalBytes = TotalBytes;
  counts.HashingMs = Hashing.ElapsedMs();
  counts.RunMs = State.RunTimer.ElapsedMs();
  State.Console.ShowFoot(RunProgressLine(counts, State.Console.StatusWidth()));
  Timer.Restart();
}

void TRunProgress::Finish() {
  Show();
  State.Console.EndFoot();
}

void ShowBrowsing(TConsole& console, const std::wstring& folder, std::int32_t filesFound) {
  const std::wstring prefix = L"Browsing ";
  const std::wstring countText = L" (" + FormatNumber(filesFound, 0, true) + L")";
  const int width = console.StatusWidth();
  const int folderWidth = width - static_cast<int>(prefix.size() + countText.size());
  console.WriteAndReturn(PadLine(prefix + FitPath(folder, folderWidth) + countText, width));
}

std::wstring CannotSearchLine(const std::wstring& folder, std::uint32_t systemError) {
  return L"Cannot search folder: " + folder + L" (" +
         TrimErrorText(platform::SystemErrorText(systemError)) + L")";
}

}  // namespace hsum
