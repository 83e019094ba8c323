// console_test.cc - tests of the screen's last line: status lines rewritten
// in place, the lines that cover them, and the foot line that stays below.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/fake_console.h"

namespace hsum {
namespace {

const std::wstring End(platform::ConsoleLineEnd);

// A console whose standard output and standard error stream are, or are not,
// terminals, as a test sets them.
class TScreenConsole : public TRecordingConsole {
 public:
  TScreenConsole(bool outputTerminal, bool errorTerminal)
      : OutputTerminal(outputTerminal), ErrorTerminal(errorTerminal) {}
  bool IsTerminal() const override { return OutputTerminal; }
  bool ErrorIsTerminal() const override { return ErrorTerminal; }
  int Columns() const override { return 41; }
  int ErrorColumns() const override { return 41; }

 private:
  bool OutputTerminal;
  bool ErrorTerminal;
};

TEST(ConsoleScreenTest, StatusLinesAreRewrittenOverWhatTheLineBeforeLeft) {
  TScreenConsole console(true, true);
  console.RewriteInPlace(L"File Size: 2.9 MB, 33 % complete");
  console.RewriteInPlace(L"File Size: 2.9 MB, 4 %");
  console.WriteLine(L"MD5: 1234");
  EXPECT_EQ(console.Written,
            L"\rFile Size: 2.9 MB, 33 % complete"
            L"\rFile Size: 2.9 MB, 4 %          "
            L"\rMD5: 1234                       " +
                End);
  // A browsing line after one that left the cursor at its end starts at the
  // line's start, and a line after it covers it.
  console.Written.clear();
  console.RewriteInPlace(L"File Size: 1 KB");
  console.WriteAndReturn(L"Browsing /a/");
  console.ReplaceLine(L"Total");
  EXPECT_EQ(console.Written, L"\rFile Size: 1 KB\rBrowsing /a/   \r\rTotal          " + End);
}

TEST(ConsoleScreenTest, StatusLinesAreCutToTheTerminal) {
  TScreenConsole console(true, false);
  console.RewriteInPlace(std::wstring(100, L'x'));
  EXPECT_EQ(console.Written, L"\r" + std::wstring(40, L'x'));
}

// On a terminal of 41 columns a line takes 40 at most: a longer one goes on
// below, indented, broken at its last blank that fits, or at the width where
// it has none; redirected, every line stays whole.
TEST(ConsoleScreenTest, LongLinesAreBrokenToFitTheTerminal) {
  const std::wstring x30(30, L'x');
  const std::wstring x50(50, L'x');
  const struct {
    std::wstring Line;
    std::wstring Shown;
  } cases[] = {
      {L"Total Size: 5 B", L"Total Size: 5 B" + End},
      {std::wstring(40, L'y'), std::wstring(40, L'y') + End},
      {L"Listed files: 12 - OK 12, failed 0, missing 0, time 0.1 s",
       L"Listed files: 12 - OK 12, failed 0," + End + L"  missing 0, time 0.1 s" + End},
      {L"MD5: " + std::wstring(20, L'x') + L" padded" + std::wstring(20, L' '),
       L"MD5: " + std::wstring(20, L'x') + L" padded" + std::wstring(8, L' ') + End},
      {L"Reading file: /" + x50, L"Reading file:" + End + L"  /" + std::wstring(37, L'x') + End +
                                     L"  " + std::wstring(13, L'x') + End},
  };
  for (const auto& c : cases) {
    TScreenConsole terminal(true, false);
    terminal.WriteLine(c.Line);
    EXPECT_EQ(terminal.Written, c.Shown) << terminal.Written;
    TScreenConsole redirected(false, false);
    redirected.WriteLine(c.Line);
    const std::size_t end = c.Line.find_last_not_of(L' ');
    EXPECT_EQ(redirected.Written, c.Line.substr(0, end + 1) + End);
  }
}

// A line broken to fit is one line to the foot line, which comes back below
// its last piece alone, however soon lines are delivered.
TEST(ConsoleScreenTest, FootLineComesBackBelowABrokenLineOnce) {
  TScreenConsole console(true, true);
  console.FootBatchMs = 0;
  console.ShowFoot(L"Run: 1 %");
  console.Written.clear();
  console.WriteLine(L"Listed files: 12 - OK 12, failed 0, missing 0, time 0.1 s");
  const std::wstring pieces =
      L"Listed files: 12 - OK 12, failed 0," + End + L"  missing 0, time 0.1 s" + End;
  ASSERT_EQ(console.Written.find(pieces), 1u) << console.Written;
  EXPECT_EQ(console.Written.substr(0, 1), L"\r");
  EXPECT_EQ(console.Written.substr(1 + pieces.size()), L"Run: 1 %");
}

TEST(ConsoleScreenTest, FootLineComesBackBelowEveryLineUntilItEnds) {
  TScreenConsole console(true, true);
  console.FootBatchMs = 0;
  console.ShowFoot(L"Run: 0 %");
  console.WriteLine(L"Reading file: /a");
  // While the foot is there, it holds the status line.
  console.RewriteInPlace(L"File Size: 1 KB");
  console.WriteAndReturn(L"Browsing /b/");
  console.ShowFoot(L"Run: 50 %");
  console.ReplaceLine(L"MD5: 1234");
  console.EndFoot();
  console.WriteLine(L"Total");
  EXPECT_EQ(console.Written,
            L"\rRun: 0 %"
            L"\rReading file: /a" +
                End + L"Run: 0 %\rRun: 50 %\rMD5: 1234" + End + L"Run: 50 %\r         \rTotal" +
                End);
}

TEST(ConsoleScreenTest, LinesBelowAFootLineAreDeliveredWithIt) {
  TScreenConsole console(true, true);
  // Lines wait for the foot for as long as the test runs.
  console.FootBatchMs = 1u << 31;
  console.ShowFoot(L"Run: 0 %");
  const int flushes = console.Flushes;
  console.WriteLine(L"Reading file: /a");
  console.ReplaceLine(L"MD5: 1234");
  EXPECT_EQ(console.Flushes, flushes);
  // The next foot line goes with them; an error line goes after them, and
  // the foot below it.
  console.ShowFoot(L"Run: 50 %");
  EXPECT_EQ(console.Flushes, flushes + 1);
  console.WriteLine(L"Reading file: /b");
  console.WriteErrorLine(L"hsum: /b: gone");
  EXPECT_EQ(console.Flushes, flushes + 3);
  EXPECT_EQ(console.Written, L"\rRun: 0 %\rReading file: /a" + End + L"\rMD5: 1234" + End +
                                 L"\rRun: 50 %\rReading file: /b" + End + L"Run: 50 %");
  EXPECT_EQ(console.Errors, L"hsum: /b: gone" + End);
}

TEST(ConsoleScreenTest, ErrorLinesCoverTheFootOnTheirScreenAndBringItBack) {
  // The standard output redirected: the foot is on the standard error
  // stream, and the output's lines leave it alone.
  TScreenConsole console(false, true);
  console.ShowFoot(L"Run: 10 %, 1 of 9 files");
  console.WriteLine(L"MD5: 1234   ");
  console.WriteErrorLine(L"hsum: /x: gone");
  console.EndFoot();
  EXPECT_EQ(console.Written, L"MD5: 1234" + End);
  EXPECT_EQ(console.Errors,
            L"\rRun: 10 %, 1 of 9 files"
            L"\rhsum: /x: gone         " +
                End + L"Run: 10 %, 1 of 9 files\r                       \r");
}

TEST(ConsoleScreenTest, NoTerminalGetsNoStatusLines) {
  TScreenConsole console(false, false);
  EXPECT_FALSE(console.ShowsStatus());
  console.ShowFoot(L"Run: 0 %");
  console.RewriteInPlace(L"File Size: 1 KB");
  console.WriteLine(L"Total");
  console.WriteErrorLine(L"hsum: /x: gone");
  EXPECT_EQ(console.Written, L"Total" + End);
  EXPECT_EQ(console.Errors, L"hsum: /x: gone" + End);
}

TEST(ConsoleScreenTest, DataLinesOnTheScreenOfAnErrorStreamFootWipeItFirst) {
  // md5sum's lines on a terminal, the status lines on the error stream.
  TScreenConsole console(true, true);
  console.StatusOnErrorStream = true;
  console.ShowFoot(L"Run: 5 %");
  console.WriteDataLine(L"d41d8cd98f00b204e9800998ecf8427e  a");
  EXPECT_EQ(console.Written, L"d41d8cd98f00b204e9800998ecf8427e  a" + End);
  EXPECT_EQ(console.Errors, L"\rRun: 5 %\r        \rRun: 5 %");
}

}  // namespace
}  // namespace hsum
