// console.cc - buffered console output through the platform layer.
#include "app/console.h"

#include <algorithm>

#include "app/errors.h"
#include "app/format.h"
#include "platform/platform.h"

namespace hsum {
namespace {

// Redirected output is delivered in pieces of about this size.
constexpr std::size_t BufferLimit = 64 * 1024;

}  // namespace

void TConsole::WritePrintable(std::wstring_view text) {
  if (std::none_of(text.begin(), text.end(), IsControlCharacter)) {
    Write(text);
  } else {
    Write(PrintableText(std::wstring(text)));
  }
}

void TConsole::WriteLine(std::wstring_view text) {
  WritePrintable(text);
  EndLine();
}

void TConsole::ReplaceLine(std::wstring_view text) {
  Write(L"\r");
  WriteLine(text);
}

void TConsole::RewriteInPlace(std::wstring_view text) {
  Write(L"\r");
  WritePrintable(text);
  Flush();
}

void TConsole::WriteAndReturn(std::wstring_view text) {
  WritePrintable(text);
  Write(L"\r");
  Flush();
}

void TConsole::WriteErrorLine(std::wstring_view text) {
  WriteError(PrintableText(std::wstring(text)) + std::wstring(platform::ConsoleLineEnd));
}

void TConsole::EndLine() {
  Write(platform::ConsoleLineEnd);
  if (IsTerminal()) Flush();
}

TStdConsole::TStdConsole() : Terminal(platform::StdoutIsTerminal()) {
  Pending.reserve(BufferLimit + LineWidth * 4);
}

void TStdConsole::Write(std::wstring_view text) {
  Pending += platform::ConsoleBytes(text);
  if (Pending.size() >= BufferLimit) Flush();
}

void TStdConsole::Flush() {
  if (Pending.empty()) return;
  const bool written = platform::WriteStdout(Pending);
  // The buffer keeps its room: redirected output fills it thousands of times.
  Pending.clear();
  if (!written) throw EInOutError(L"Cannot write to the standard output");
}

void TStdConsole::WriteError(std::wstring_view text) {
  platform::WriteStderr(platform::ConsoleBytes(text));
}

}  // namespace hsum
