// progress.cc - the progress and browsing lines.
#include "run/progress.h"

#include "console/format.h"
#include "platform/platform.h"

namespace hsum {

void TProgressMD5::TransformBlock() {
  TIdHashMessageDigest5::TransformBlock();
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
