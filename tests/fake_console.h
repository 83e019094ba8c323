// fake_console.h - a console that records what the program writes, for tests.
#ifndef HSUM_TESTS_FAKE_CONSOLE_H_
#define HSUM_TESTS_FAKE_CONSOLE_H_

#include <string>

#include "console/console.h"

namespace hsum {

class TRecordingConsole : public TConsole {
 public:
  void Flush() override { ++Flushes; }
  bool IsTerminal() const override { return true; }

  std::wstring Written;
  std::wstring Errors;
  int Flushes = 0;

 protected:
  void Write(std::wstring_view text) override { Written += text; }
  void WriteError(std::wstring_view text) override { Errors += text; }
};

}  // namespace hsum

#endif  // HSUM_TESTS_FAKE_CONSOLE_H_
