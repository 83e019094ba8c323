// console.h - the standard output and error streams as the driver writes them.
//
// The console/ folder holds what the user sees and how: this console, number
// and line formats, the timer, the key wait, the program's errors and its
// version.
#ifndef HSUM_CONSOLE_CONSOLE_H_
#define HSUM_CONSOLE_CONSOLE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "console/bdtimer.h"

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
// go to the standard output when it is a terminal, and to the standard error
// stream when only that is one (with StatusOnErrorStream, whenever it is):
// redirected output gets no status lines, no carriage returns and no blanks at
// line ends: what the screen would end with. Where neither is a terminal,
// status lines go nowhere.
//
// The console owns the screen's last line. A status line is rewritten in
// place, padded over whatever the one before it left; a line written to the
// screen that shows it starts at the line's first column and covers it. The
// foot line (the line of the whole run) stays below the other lines: every
// line that covers it is followed by it again, until EndFoot. While the foot
// is on the standard output, the lines go to the terminal FootBatchMs at a
// time with the foot below them, not one by one: at thousands of lines a
// second, writing the foot again after each would cost more than the lines.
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

  // Shows text as the foot line, at once: rewritten in place now, and written
  // again below each line that covers it. While there is a foot line, the
  // other status lines are not shown: the foot holds the line they would
  // take.
  void ShowFoot(std::wstring_view text);
  // Wipes the foot line, which is not shown again.
  void EndFoot();
  // Forgets the foot line without writing anything: for a run that ends
  // through an error, whose report covers the line.
  void DropFoot() noexcept { Foot.clear(); }
  // True when status lines show anywhere: the standard output or the
  // standard error stream is a terminal where they go.
  bool ShowsStatus() const { return StatusPlace() != spNowhere; }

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
  // How long lines may wait below a foot line on the standard output before
  // they are delivered with it.
  std::uint32_t FootBatchMs = 40;

 protected:
  // Write the bytes of text exactly as given: text is printable already, apart
  // from the line ends and carriage returns the public operations add.
  virtual void Write(std::wstring_view text) = 0;
  virtual void WriteError(std::wstring_view text) = 0;

 private:
  enum TStatusPlace { spNowhere, spOutput, spErrorStream };
  TStatusPlace StatusPlace() const;
  // True when a line written to the standard error stream (errorStream) or
  // to the standard output shows on the screen that holds the status line.
  bool OnStatusScreen(bool errorStream) const;
  // Makes way for a line about to be written to that stream: a status line
  // on the same stream is to be covered by the line, which then starts with a
  // carriage return and is padded to the status line's length (the text to
  // write is returned); one on the other stream of the same screen is wiped.
  std::wstring MakeWay(bool errorStream, std::wstring_view text, bool fromLineStart);
  // After a line on that stream: the foot line again, where the line covered
  // it.
  void RestoreFoot(bool errorStream);
  // Writes a status text to where status lines go, flushed at once; shown
  // is the number of columns that it covers.
  void WriteStatus(std::wstring_view text, std::size_t shown);
  // A status text: printable, cut to the status width and padded over what
  // the last status line left.
  std::wstring StatusText(std::wstring_view text) const;
  // Writes text with its control characters shown as "?".
  void WritePrintable(std::wstring_view text);
  // Writes a line's text: redirected, without the blanks at its end; on a
  // terminal of a known width, broken at blanks where it is longer.
  void WriteLineText(std::wstring_view text);
  // Writes a line's text on a terminal as lines that fit its width: a line
  // longer than ScreenWidth is broken at its last blank that fits and goes on
  // below, indented, so that the terminal never wraps it; a piece with no
  // blank to break at (a long name) is broken at the width.
  void WriteBrokenAtBlanks(std::wstring_view text);
  void EndLine();

  // The columns that the status line on the screen covers, 0 while there is
  // none (nothing has been written there, or a line has covered it).
  std::size_t StatusLength = 0;
  // The foot line, as shown; empty while there is none.
  std::wstring Foot;
  // Since the foot line was last delivered.
  TBdTimer FootDelivered;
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
