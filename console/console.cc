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
  if (StatusOnErrorStream) return ErrorIsTerminal() ? spErrorStream : spNowhere;
  return IsTerminal() ? spOutput : spNowhere;
}

void TConsole::WriteStatus(std::wstring_view text) {
  switch (StatusPlace()) {
    case spOutput:
      Write(text);
      Flush();
      break;
    case spErrorStream:
      WriteError(text);
      break;
    case spNowhere:
      return;
  }
  StatusShown = true;
}

void TConsole::ClearStatus() {
  if (!StatusShown) return;
  StatusShown = false;
  const std::wstring blank =
      L"\r" + std::wstring(static_cast<std::size_t>(StatusWidth()), L' ') + L"\r";
  if (StatusPlace() == spOutput) {
    Write(blank);
    Flush();
  } else if (StatusPlace() == spErrorStream) {
    WriteError(blank);
  }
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
  }
  WritePrintable(text);
  EndLine();
}

void TConsole::WriteLine(std::wstring_view text) {
  // On the standard output a padded line covers the status line itself.
  if (StatusPlace() != spOutput) ClearStatus();
  StatusShown = false;
  WriteLineText(text);
}

void TConsole::ReplaceLine(std::wstring_view text) {
  if (IsTerminal()) Write(L"\r");
  WriteLine(text);
}

void TConsole::RewriteInPlace(std::wstring_view text) {
  std::wstring line = L"\r";
  line += PrintableText(std::wstring(text.substr(0, static_cast<std::size_t>(StatusWidth()))));
  WriteStatus(line);
}

void TConsole::WriteAndReturn(std::wstring_view text) {
  std::wstring line =
      PrintableText(std::wstring(text.substr(0, static_cast<std::size_t>(StatusWidth()))));
  line += L'\r';
  WriteStatus(line);
}

void TConsole::WriteDataLine(std::wstring_view text) {
  ClearStatus();
  if (IsTerminal()) {
    WritePrintable(text);
  } else {
    Write(text);
  }
  EndLine();
}

void TConsole::WriteErrorLine(std::wstring_view text) {
  ClearStatus();
  WriteError(PrintableText(std::wstring(text)) + std::wstring(platform::ConsoleLineEnd));
}

void TConsole::EndLine() {
  Write(platform::ConsoleLineEnd);
  if (IsTerminal()) Flush();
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
