// win32_console.cc - console output and the key wait on Windows.
#include "platform/win32/win32api.h"

#include <algorithm>
#include <atomic>

#include "platform/platform.h"
#include "platform/win32/win32common.h"

namespace hsum::platform {
namespace {

// A console write larger than the console's shared buffer (64 KiB before
// Windows 8) fails as a whole, so long outputs go out in pieces.
constexpr std::size_t MaxWriteChunk = 32768;

bool WriteAll(DWORD standardHandle, std::string_view bytes) {
  const HANDLE handle = ::GetStdHandle(standardHandle);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    // No stale code from an earlier call may pass for a closed pipe.
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), MaxWriteChunk));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

TKeyEvent ToKeyEvent(const INPUT_RECORD& record) {
  TKeyEvent event;
  event.IsKeyEvent = record.EventType == KEY_EVENT;
  if (event.IsKeyEvent) {
    event.KeyDown = record.Event.KeyEvent.bKeyDown != FALSE;
    event.VirtualKeyCode = record.Event.KeyEvent.wVirtualKeyCode;
    event.UnicodeChar = record.Event.KeyEvent.uChar.UnicodeChar;
  }
  return event;
}

// The standard input's console events. When the standard input is no console
// (a file or a pipe) every console call fails, so the key wait ends at once
// instead of waiting for a key that can never come.
class TWin32ConsoleInput : public TConsoleInput {
 public:
  TWin32ConsoleInput() : Input(::GetStdHandle(STD_INPUT_HANDLE)) {}

  bool Peek(TKeyEvent& event) override {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!::PeekConsoleInputW(Input, &record, 1, &count) || count == 0) return false;
    event = ToKeyEvent(record);
    return true;
  }

  bool Read(TKeyEvent& event) override {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!::ReadConsoleInputW(Input, &record, 1, &count) || count == 0) return false;
    event = ToKeyEvent(record);
    return true;
  }

  bool Wait() override { return ::WaitForSingleObject(Input, INFINITE) == WAIT_OBJECT_0; }

  void Yield() override { ::Sleep(0); }

 private:
  HANDLE Input;
};

}  // namespace

std::string ConsoleBytes(std::wstring_view text) { return CodePageBytes(CP_OEMCP, text); }

void AppendConsoleBytes(std::wstring_view text, std::string& bytes) { bytes += ConsoleBytes(text); }

namespace {

bool IsConsole(DWORD standardHandle) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(standardHandle), &mode) != 0;
}

}  // namespace

namespace {

// The line that stands open on the screen, for the Ctrl+C handler, which
// runs on a thread of its own.
std::atomic<int> OpenLine{olNone};

// Ends the open line; FALSE lets the next handler, the system's, end the
// program.
BOOL WINAPI EndOpenLine(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  const int line = OpenLine.load();
  if (line != olNone) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(line == olOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), "\r\n", 2,
                &written, nullptr);
  }
  return FALSE;
}

}  // namespace

void NoteOpenLine(TOpenLine line) {
  OpenLine.store(line);
  static bool caught = false;
  if (caught || line == olNone) return;
  caught = true;
  ::SetConsoleCtrlHandler(EndOpenLine, TRUE);
}

bool StdoutIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

bool StderrIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

namespace {

// The width of the console window, not of its buffer: the buffer may be far
// wider than what shows.
int ConsoleColumns(DWORD standardHandle) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(standardHandle), &info) == 0) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace

int StdoutColumns() { return ConsoleColumns(STD_OUTPUT_HANDLE); }

int StderrColumns() { return ConsoleColumns(STD_ERROR_HANDLE); }

TWriteResult WriteStdout(std::string_view bytes) {
  if (WriteAll(STD_OUTPUT_HANDLE, bytes)) return wrOk;
  const DWORD error = ::GetLastError();
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ? wrPipeClosed : wrFailed;
}

bool WriteStderr(std::string_view bytes) { return WriteAll(STD_ERROR_HANDLE, bytes); }

std::unique_ptr<TConsoleInput> OpenConsoleInput() { return std::make_unique<TWin32ConsoleInput>(); }

}  // namespace hsum::platform
