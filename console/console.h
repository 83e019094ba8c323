// console.h - the standard output and error streams as the driver writes them.
//
// The console/ folder holds what the user sees and how: this console, number
// and line formats, the timer, the key wait, the program's errors and its
// version.
#ifndef HSUM_CONSOLE_CONSOLE_H_
#define HSUM_CONSOLE_CONSOLE_H_

#include <string>
#include <string_view>

namespace hsum {

// The console output. Every text passes through here on its way out: control
// characters in it (below U+0020, and U+007F) are shown as "?", so that no file
// name or message can break a line or drive the terminal; the only control
// characters that reach the console are the line ends and the carriage returns
// that these operations add themselves. Texts are converted to the console's
// encoding (the OEM code page on Windows, UTF-8 on POSIX) when written. Output
// to a terminal is flushed after every line; redirected output is buffered.
//
// The status lines (the progress and the browsing line, rewritten in place)
// go to the standard output when it is a terminal. Redirected output gets no
// status lines, no carriage returns and no blanks at line ends: what the
// screen would end with. With StatusOnErrorStream the status lines go to the
// standard error stream instead, when that is a terminal, and nowhere
// otherwise.
class TConsole {
 public:
  virtual ~TConsole() = default;

  // Writes text and the line end.
  void WriteLine(std::wstring_view text);
  // Writes a carriage return, text and the line end, so that the line
  // replaces whatever stands on the current console line.
  void ReplaceLine(std::wstring_view text);
  // Writes a carriage return and text, flushed at once and without a line
  // end: the progress line, rewritten in place.
  void RewriteInPlace(std::wstring_view text);
  // Writes text and a carriage return, flushed at once, so that the next
  // output overwrites it: the browsing line.
  void WriteAndReturn(std::wstring_view text);
  // Writes text and the line end for a program to read: exactly as given when
  // the standard output is redirected, with control characters shown as "?"
  // on a terminal. A status line on the standard error stream is wiped first.
  void WriteDataLine(std::wstring_view text);
  // Writes one line to the standard error stream, wiping a status line first;
  // failures are ignored, since there is nowhere left to report them.
  void WriteErrorLine(std::wstring_view text);
  // Wipes the status line, if one is shown.
  void ClearStatus();

  // The width that the lines of the standard output are fitted and padded
  // to: on a terminal one column less than it has, so that no line reaches
  // its last column and wraps (LineWidth when its width cannot be told, and
  // never below MinimumWidth); WholeWidth when the output is no terminal,
  // whose paths stay whole.
  int ScreenWidth() const;
  // The same for the status lines, on the terminal where they go. A status
  // line is cut to it, since one that wrapped could not be rewritten in
  // place.
  int StatusWidth() const;
  static constexpr int MinimumWidth = 20;

  // Delivers everything written so far; raises EInOutError when that fails
  // (EPipeClosed when the reader of a pipe has gone).
  virtual void Flush() = 0;
  virtual bool IsTerminal() const = 0;
  virtual bool ErrorIsTerminal() const { return false; }
  // The columns of the terminal of the standard output, and of the standard
  // error stream; 0 where they cannot be told.
  virtual int Columns() const { return 0; }
  virtual int ErrorColumns() const { return 0; }

  // Sends the status lines to the standard error stream: the standard output
  // carries data that a program reads.
  bool StatusOnErrorStream = false;

 protected:
  // Write the bytes of text exactly as given: text is printable already, apart
  // from the line ends and carriage returns the public operations add.
  virtual void Write(std::wstring_view text) = 0;
  virtual void WriteError(std::wstring_view text) = 0;

 private:
  enum TStatusPlace { spNowhere, spOutput, spErrorStream };
  TStatusPlace StatusPlace() const;
  // Writes a status text to where status lines go, flushed at once.
  void WriteStatus(std::wstring_view text);
  // Writes text with its control characters shown as "?".
  void WritePrintable(std::wstring_view text);
  // Writes a line's text: redirected, without the blanks at its end.
  void WriteLineText(std::wstring_view text);
  void EndLine();

  // A status line stands on the screen and nothing has covered it yet.
  bool StatusShown = false;
};

// The process's standard output and standard error stream.
class TStdConsole : public TConsole {
 public:
  TStdConsole();
  void Flush() override;
  bool IsTerminal() const override { return Terminal; }
  bool ErrorIsTerminal() const override { return ErrorTerminal; }
  int Columns() const override { return OutputColumns; }
  int ErrorColumns() const override { return ErrorStreamColumns; }

 protected:
  void Write(std::wstring_view text) override;
  void WriteError(std::wstring_view text) override;

 private:
  std::string Pending;
  bool Terminal;
  bool ErrorTerminal;
  // Told once, at start-up.
  int OutputColumns;
  int ErrorStreamColumns;
};

}  // namespace hsum

#endif  // HSUM_CONSOLE_CONSOLE_H_
