// posix_console.cc - console output and the key wait on a POSIX terminal.
#include <errno.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <iterator>

#include "platform/platform.h"
#include "platform/posix/posix_io.h"
#include "text/utf8.h"

namespace hsum::platform {
namespace {

// The terminal mode to bring back when a signal ends or stops the program
// during the key wait, and the wait's own mode, to take again when it goes on.
// Written before the handlers are installed, read only by them.
termios ModeToRestore{};
termios ModeWhileWaiting{};

// Restores the terminal, then lets the signal end the program as it would have
// (SA_RESETHAND has put back the default action; the signal is delivered again
// once the handler returns). Only async-signal-safe calls.
extern "C" void RestoreTerminalAndEnd(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &ModeToRestore);
  ::raise(signal);
}

// Ctrl+Z: the terminal as it was for whoever takes it over (the shell), then
// the stop itself. SIGSTOP stops the program also where the system would not
// stop it for SIGTSTP (a process group that no shell controls).
extern "C" void RestoreTerminalAndStop(int) {
  const int error = errno;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &ModeToRestore);
  ::raise(SIGSTOP);
  errno = error;
}

// fg: the wait's mode again, which the shell has not kept.
extern "C" void TakeWaitingModeAgain(int) {
  const int error = errno;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &ModeWhileWaiting);
  errno = error;
}

// The signals whose handlers the key wait installs, with them.
struct TWaitSignal {
  int Signal;
  void (*Handler)(int);
  unsigned int Flags;
};
constexpr TWaitSignal WaitSignals[] = {
    {SIGINT, RestoreTerminalAndEnd, SA_RESETHAND},  {SIGQUIT, RestoreTerminalAndEnd, SA_RESETHAND},
    {SIGTERM, RestoreTerminalAndEnd, SA_RESETHAND}, {SIGHUP, RestoreTerminalAndEnd, SA_RESETHAND},
    {SIGTSTP, RestoreTerminalAndStop, SA_RESTART},  {SIGCONT, TakeWaitingModeAgain, SA_RESTART},
};

// The standard input as a source of key events. On a terminal every byte is a
// key press; the terminal is non-canonical and silent while the object lives.
class TPosixConsoleInput : public TConsoleInput {
 public:
  TPosixConsoleInput() {
    IsTerminal = ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &SavedMode) == 0;
    if (!IsTerminal) return;
    termios waiting = SavedMode;
    waiting.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    waiting.c_cc[VMIN] = 1;
    waiting.c_cc[VTIME] = 0;
    CatchWaitSignals(waiting);
    // TCSAFLUSH discards what was typed ahead.
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &waiting);
  }

  ~TPosixConsoleInput() override {
    if (!IsTerminal) return;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedMode);
    for (std::size_t i = 0; i < std::size(WaitSignals); ++i) {
      ::sigaction(WaitSignals[i].Signal, &SavedActions[i], nullptr);
    }
  }

  bool Peek(TKeyEvent& event) override {
    if (!IsTerminal || !InputReady(0)) return false;
    event = KeyPress();
    return true;
  }

  bool Read(TKeyEvent& event) override {
    if (!IsTerminal) return false;
    unsigned char byte = 0;
    ssize_t delivered;
    do {
      delivered = ::read(STDIN_FILENO, &byte, 1);
    } while (delivered < 0 && errno == EINTR);
    if (delivered != 1) return false;
    event = KeyPress();
    event.UnicodeChar = static_cast<wchar_t>(byte);
    return true;
  }

  bool Wait() override { return !IsTerminal || InputReady(-1); }

  void Yield() override { ::sched_yield(); }

 private:
  static TKeyEvent KeyPress() {
    TKeyEvent event;
    event.IsKeyEvent = true;
    event.KeyDown = true;
    return event;
  }

  static bool InputReady(int timeoutMs) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&input, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
  }

  // Ctrl+C or Ctrl+\ while the terminal is silent must not leave it so, nor
  // must Ctrl+Z; and after fg the wait is silent again.
  void CatchWaitSignals(const termios& waiting) {
    ModeToRestore = SavedMode;
    ModeWhileWaiting = waiting;
    for (std::size_t i = 0; i < std::size(WaitSignals); ++i) {
      struct sigaction action {};
      action.sa_handler = WaitSignals[i].Handler;
      action.sa_flags = static_cast<int>(WaitSignals[i].Flags);
      sigemptyset(&action.sa_mask);
      ::sigaction(WaitSignals[i].Signal, &action, &SavedActions[i]);
    }
  }

  bool IsTerminal = false;
  termios SavedMode{};
  struct sigaction SavedActions[std::size(WaitSignals)]{};
};

}  // namespace

std::string ConsoleBytes(std::wstring_view text) { return EncodeUtf8Escaped(text); }

void AppendConsoleBytes(std::wstring_view text, std::string& bytes) {
  AppendUtf8Escaped(text, bytes);
}

namespace {

// The line that stands open on the screen, for the Ctrl+C handler.
volatile sig_atomic_t OpenLine = olNone;

// Ends the open line, then lets the signal end the program as it would have
// (SA_RESETHAND has put back the default action). Only async-signal-safe
// calls.
extern "C" void EndOpenLineAndEnd(int signal) {
  const sig_atomic_t line = OpenLine;
  if (line != olNone) {
    const char end = '\n';
    const ssize_t written = ::write(line == olOutput ? STDOUT_FILENO : STDERR_FILENO, &end, 1);
    (void)written;
  }
  ::raise(signal);
}

}  // namespace

void NoteOpenLine(TOpenLine line) {
  OpenLine = line;
  static bool caught = false;
  if (caught || line == olNone) return;
  caught = true;
  struct sigaction current {};
  // A Ctrl+C that the program was started to ignore stays ignored.
  if (::sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = EndOpenLineAndEnd;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

namespace {

int TerminalColumns(int descriptor) {
  winsize size{};
  if (::ioctl(descriptor, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace

int StdoutColumns() { return TerminalColumns(STDOUT_FILENO); }

int StderrColumns() { return TerminalColumns(STDERR_FILENO); }

TWriteResult WriteStdout(std::string_view bytes) {
  if (WriteAll(STDOUT_FILENO, bytes)) return wrOk;
  return errno == EPIPE ? wrPipeClosed : wrFailed;
}

bool WriteStderr(std::string_view bytes) { return WriteAll(STDERR_FILENO, bytes); }

std::unique_ptr<TConsoleInput> OpenConsoleInput() { return std::make_unique<TPosixConsoleInput>(); }

}  // namespace hsum::platform
