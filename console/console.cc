// console.cc - buffered console output through the platform layer.
#include "console/console.h"

#include <algorithm>

#include "console/errors.h"
#include "console/format.h"
#include "platform/platform.h"

namespace hsum {
namespace {

// Redirected output is delivered in pieces of about this size.
constexpr std::size_t BufferLimit = 64 * 1024;

// The width of a terminal's lines with columns (0: unknown).
int TerminalWidth(int columns) {
  return columns <= 0 ? LineWidth : std::max(columns - 1, TConsole::MinimumWidth);
}

}  // namespace

int TConsole::ScreenWidth() const { return IsTerminal() ? TerminalWidth(Columns()) : WholeWidth; }

int TConsole::StatusWidth() const {
  switch (StatusPlace()) {
    case spOutput:
      return TerminalWidth(Columns());
    case spErrorStream:
      return TerminalWidth(ErrorColumns());
    case spNowhere:
      break;
  }
  return LineWidth;
}

TConsole::TStatusPlace TConsole::StatusPlace() const {
  if (!StatusOnErrorStream && IsTerminal()) return spOutput;
  return ErrorIsTerminal() ? spErrorStream : spNowhere;
}

bool TConsole::OnStatusScreen(bool errorStream) const {
  switch (StatusPlace()) {
    case spOutput:
      return !errorStream || ErrorIsTerminal();
    case spErrorStream:
      return errorStream || IsTerminal();
    case spNowhere:
      break;
  }
  return false;
}

std::wstring TConsole::StatusText(std::wstring_view text) const {
  std::wstring shown =
      PrintableText(std::wstring(text.substr(0, static_cast<std::size_t>(StatusWidth()))));
  if (shown.size() < StatusLength) shown.append(StatusLength - shown.size(), L' ');
  return shown;
}

void TConsole::WriteStatus(std::wstring_view text, std::size_t shown) {
  switch (StatusPlace()) {
    case spOutput:
      Write(text);
      Flush();
      FootDelivered.Restart();
      platform::NoteOpenLine(platform::olOutput);
      break;
    case spErrorStream:
      WriteError(text);
      platform::NoteOpenLine(platform::olErrorStream);
      break;
    case spNowhere:
      return;
  }
  StatusLength = shown;
}

void TConsole::ClearStatus() {
  if (StatusLength == 0) return;
  const std::wstring blank = L"\r" + std::wstring(StatusLength, L' ') + L"\r";
  StatusLength = 0;
  if (StatusPlace() == spOutput) {
    Write(blank);
    Flush();
  } else if (StatusPlace() == spErrorStream) {
    WriteError(blank);
  }
  platform::NoteOpenLine(platform::olNone);
}

std::wstring TConsole::MakeWay(bool errorStream, std::wstring_view text, bool fromLineStart) {
  if (StatusLength == 0 || !OnStatusScreen(errorStream)) return std::wstring(text);
  const bool sameStream = (StatusPlace() == spErrorStream) == errorStream;
  if (!sameStream) {
    ClearStatus();
    return std::wstring(text);
  }
  std::wstring covering = fromLineStart ? L"" : L"\r";
  covering += text;
  if (text.size() < StatusLength) covering.append(StatusLength - text.size(), L' ');
  StatusLength = 0;
  platform::NoteOpenLine(platform::olNone);
  return covering;
}

void TConsole::RestoreFoot(bool errorStream) {
  if (Foot.empty() || StatusLength != 0 || !OnStatusScreen(errorStream)) return;
  // On the output, the foot comes back when the lines above it are
  // delivered (EndLine).
  if (!errorStream && StatusPlace() == spOutput) return;
  WriteStatus(Foot, Foot.size());
}

void TConsole::ShowFoot(std::wstring_view text) {
  Foot = PrintableText(std::wstring(text.substr(0, static_cast<std::size_t>(StatusWidth()))));
  WriteStatus(L"\r" + StatusText(Foot), std::max(Foot.size(), StatusLength));
}

void TConsole::EndFoot() {
  Foot.clear();
  ClearStatus();
}

void TConsole::WritePrintable(std::wstring_view text) {
  if (std::none_of(text.begin(), text.end(), IsControlCharacter)) {
    Write(text);
  } else {
    Write(PrintableText(std::wstring(text)));
  }
}

void TConsole::WriteLineText(std::wstring_view text) {
  if (!IsTerminal()) {
    // The padding only covers what a terminal shows on the line before.
    const std::size_t end = text.find_last_not_of(L' ');
    text = text.substr(0, end == text.npos ? 0 : end + 1);
  } else if (Columns() > 0) {
    WriteBrokenAtBlanks(text);
    return;
  }
  WritePrintable(text);
  EndLine();
}

void TConsole::WriteBrokenAtBlanks(std::wstring_view text) {
  constexpr std::wstring_view Indent = L"  ";
  const auto width = static_cast<std::size_t>(ScreenWidth());
  std::wstring rest;
  while (text.size() > width) {
    // Blanks that only pad the line do not make it longer: they cover what
    // the line before left, up to the width.
    const std::size_t end = text.find_last_not_of(L' ');
    if (end == text.npos || end < width) {
      text = text.substr(0, width);
      break;
    }
    // A piece without a blank to break it at (a long name) is broken at the
    // width.
    std::size_t cut = text.rfind(L' ', width);
    const bool atBlank = cut != text.npos && cut > Indent.size();
    if (!atBlank) {
      cut = width;
      // A character of two UTF-16 units stays whole.
      if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
    }
    // One line as far as the foot line goes: it comes back below the last
    // piece alone.
    WritePrintable(text.substr(0, cut));
    Write(platform::ConsoleLineEnd);
    rest = std::wstring(Indent) + std::wstring(text.substr(atBlank ? cut + 1 : cut));
    text = rest;
  }
  WritePrintable(text);
  EndLine();
}

void TConsole::WriteLine(std::wstring_view text) {
  // Most lines have no status line to cover: they go out as they are.
  if (StatusLength == 0) {
    WriteLineText(text);
    RestoreFoot(false);
    return;
  }
  // The carriage return that MakeWay may put first is the console's own.
  const std::wstring line = MakeWay(false, text, false);
  if (!line.empty() && line.front() == L'\r') {
    Write(L"\r");
    WriteLineText(std::wstring_view(line).substr(1));
  } else {
    WriteLineText(line);
  }
  RestoreFoot(false);
}

void TConsole::ReplaceLine(std::wstring_view text) {
  if (!IsTerminal()) {
    WriteLine(text);
    return;
  }
  Write(L"\r");
  WriteLineText(MakeWay(false, text, true));
  RestoreFoot(false);
}

void TConsole::RewriteInPlace(std::wstring_view text) {
  if (!Foot.empty()) return;
  const std::wstring shown = StatusText(text);
  WriteStatus(L"\r" + shown, shown.size());
}

void TConsole::WriteAndReturn(std::wstring_view text) {
  if (!Foot.empty()) return;
  const std::wstring shown = StatusText(text);
  // The line before may have left the cursor at its end.
  WriteStatus((StatusLength > 0 ? L"\r" : L"") + shown + L'\r', shown.size());
}

void TConsole::WriteDataLine(std::wstring_view text) {
  // A data line is never padded: it goes to the screen as the program that
  // reads it would get it.
  if (StatusLength > 0 && OnStatusScreen(false)) ClearStatus();
  if (IsTerminal()) {
    WritePrintable(text);
  } else {
    Write(text);
  }
  EndLine();
  RestoreFoot(false);
}

void TConsole::WriteErrorLine(std::wstring_view text) {
  // Lines held below a foot line come first.
  if (IsTerminal()) Flush();
  const std::wstring line = MakeWay(true, PrintableText(std::wstring(text)), false);
  WriteError(line + std::wstring(platform::ConsoleLineEnd));
  RestoreFoot(true);
}

void TConsole::EndLine() {
  Write(platform::ConsoleLineEnd);
  if (!IsTerminal()) return;
  if (Foot.empty() || StatusPlace() != spOutput) {
    Flush();
  } else if (FootDelivered.ElapsedMs() >= FootBatchMs) {
    // With the foot below them, and in the same delivery.
    WriteStatus(Foot, Foot.size());
  }
}

TStdConsole::TStdConsole()
    : Terminal(platform::StdoutIsTerminal()),
      ErrorTerminal(platform::StderrIsTerminal()),
      OutputColumns(platform::StdoutColumns()),
      ErrorStreamColumns(platform::StderrColumns()) {
  Pending.reserve(BufferLimit + LineWidth * 4);
}

void TStdConsole::Write(std::wstring_view text) {
  platform::AppendConsoleBytes(text, Pending);
  if (Pending.size() >= BufferLimit) Flush();
}

void TStdConsole::Flush() {
  if (Pending.empty()) return;
  const platform::TWriteResult result = platform::WriteStdout(Pending);
  // The buffer keeps its room: redirected output fills it thousands of times.
  Pending.clear();
  if (result == platform::wrPipeClosed) throw EPipeClosed(L"The standard output was closed");
  if (result != platform::wrOk) throw EInOutError(L"Cannot write to the standard output");
}

void TStdConsole::WriteError(std::wstring_view text) {
  platform::WriteStderr(platform::ConsoleBytes(text));
}

}  // namespace hsum
