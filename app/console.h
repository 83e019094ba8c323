// console.h - the standard output and error streams as the driver writes them.
#ifndef HSUM_APP_CONSOLE_H_
#define HSUM_APP_CONSOLE_H_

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
  // Writes one line to the standard error stream; failures are ignored, since
  // there is nowhere left to report them.
  void WriteErrorLine(std::wstring_view text);

  // Delivers everything written so far; raises EInOutError when that fails.
  virtual void Flush() = 0;
  virtual bool IsTerminal() const = 0;

 protected:
  // Write the bytes of text exactly as given: text is printable already, apart
  // from the line ends and carriage returns the public operations add.
  virtual void Write(std::wstring_view text) = 0;
  virtual void WriteError(std::wstring_view text) = 0;

 private:
  // Writes text with its control characters shown as "?".
  void WritePrintable(std::wstring_view text);
  void EndLine();
};

// The process's standard output and standard error stream.
class TStdConsole : public TConsole {
 public:
  TStdConsole();
  void Flush() override;
  bool IsTerminal() const override { return Terminal; }

 protected:
  void Write(std::wstring_view text) override;
  void WriteError(std::wstring_view text) override;

 private:
  std::string Pending;
  bool Terminal;
};

}  // namespace hsum

#endif  // HSUM_APP_CONSOLE_H_
