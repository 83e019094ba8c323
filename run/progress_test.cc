// progress_test.cc - tests of the progress throttle and the progress and
// browsing lines, on a clock that the test sets.
#include "run/progress.h"

#include <gtest/gtest.h>

#include "console/format.h"
#include "platform/platform.h"
#include "streams/memstream.h"
#include "tests/fake_console.h"
#include "tests/test_files.h"

namespace hsum {
namespace {

using testing_support::NativePath;

std::uint32_t FakeNow = 0;
std::uint32_t FakeTicks() { return FakeNow; }

class ProgressTest : public testing::Test {
 protected:
  ProgressTest() : State(Console, &FakeTicks), Hasher(State) {}

  // A file of size bytes of which position have been read.
  void HashingFile(std::int64_t size, std::int64_t position) {
    Stream = std::make_unique<TMemoryStream>();
    Stream->Seek(position, soBeginning);
    State.CurrentStream = Stream.get();
    State.CurrentFileSize = size;
  }

  TRecordingConsole Console;
  std::unique_ptr<TStream> Stream;
  RunState State;
  TProgressMD5 Hasher;
};

TEST_F(ProgressTest, ThrottleShowsTheLineOnceTheIntervalHasPassed) {
  const struct {
    std::uint32_t Start;
    std::uint32_t Now;
    bool Shown;
  } cases[] = {
      {1000, 1000, false},
      {1000, 1249, false},
      {1000, 1250, true},
      {0xFFFFFF80u, 0x00000010u, false},  // 144 ms across the wrap
      {0xFFFFFF80u, 0x0000007Au, true},   // 250 ms across the wrap
      {5000, 4000, true},                 // a start in the future: never stuck
  };
  for (const auto& c : cases) {
    FakeNow = c.Start;
    State.ProgressTimer.Start(250);
    HashingFile(1000, 500);
    Console.Written.clear();
    FakeNow = c.Now;
    Hasher.TransformBlock();
    EXPECT_EQ(!Console.Written.empty(), c.Shown) << c.Start << " " << c.Now;
    // The timer restarts after a display, so the next interval counts from it.
    EXPECT_EQ(State.ProgressTimer.StartTick, c.Shown ? c.Now : c.Start);
  }
}

TEST_F(ProgressTest, NoFileBeingHashedShowsNothingButRestartsTheTimer) {
  FakeNow = 0;
  State.ProgressTimer.Start(250);
  FakeNow = 400;
  Hasher.TransformBlock();
  EXPECT_TRUE(Console.Written.empty());
  EXPECT_EQ(State.ProgressTimer.StartTick, 400u);
}

TEST_F(ProgressTest, ProgressLineShowsSizesTruncatedPercentAndRate) {
  const struct {
    std::int64_t Size;
    std::int64_t Position;
    std::uint32_t ElapsedMs;
    const wchar_t* Expected;
  } cases[] = {
      {3000000, 1000000, 500, L"File Size: 2.9 MB, 33 % complete (977 KB; 1.9 MB/sec)"},
      {3000000, 2999999, 1000, L"File Size: 2.9 MB, 99 % complete (2.9 MB; 2.9 MB/sec)"},
      // The first display right after the start divides by 1 ms.
      {3145728, 1048576, 0, L"File Size: 3.0 MB, 33 % complete (1.0 MB; 1000.0 MB/sec)"},
      {3145728, 1048576, 1, L"File Size: 3.0 MB, 33 % complete (1.0 MB; 1000.0 MB/sec)"},
      {3145728, 1048576, 2, L"File Size: 3.0 MB, 33 % complete (1.0 MB; 500.0 MB/sec)"},
      // An empty file has been read completely.
      {0, 0, 300, L"File Size: 0 B, 100 % complete (0 B; 0.0 MB/sec)"},
  };
  for (const auto& c : cases) {
    FakeNow = 7000;
    State.FileTimer.Start(0);
    FakeNow += c.ElapsedMs;
    HashingFile(c.Size, c.Position);
    Console.Written.clear();
    ShowProgress(State);
    EXPECT_EQ(Console.Written, PadLine(L"\r" + std::wstring(c.Expected)));
    EXPECT_GT(Console.Flushes, 0);
  }
  EXPECT_DOUBLE_EQ(State.Rate, 0.0);
}

TEST(RunProgressLineTest, ShowsTheShareAndAsManyCountsAsFit) {
  const struct {
    TRunCounts Counts;
    int Width;
    const wchar_t* Expected;
  } cases[] = {
      // The share of the bytes where their total is known.
      {{250, 1000, 3 << 20, 4 << 20, 2000, 2500},
       200,
       L"Run: 75 %, 250 of 1,000 files, 3.0 MB of 4.0 MB, 1.5 MB/sec, time 2.5 s, 0.6 s left"},
      // Else of the files; the time left only after a second of hashing.
      {{250, 1000, 3 << 20, -1, 999, 1200},
       200,
       L"Run: 25 %, 250 of 1,000 files, 3.0 MB, 3.0 MB/sec, time 1.2 s"},
      {{1500, 6000, 1 << 20, -1, 30000, 31000},
       200,
       L"Run: 25 %, 1,500 of 6,000 files, 1.0 MB, 0.0 MB/sec, time 31.0 s, 1 min 30 s left"},
      // Fields that do not fit are left out whole, from the last.
      {{250, 1000, 3 << 20, 4 << 20, 2000, 2500}, 39, L"Run: 75 %, 250 of 1,000 files"},
      {{250, 1000, 3 << 20, 4 << 20, 2000, 2500}, 28, L"Run: 75 %"},
      // Files that grew while hashed do not take the share past 100 %; a run
      // of empty files goes by its files.
      {{2, 2, 5000, 4000, 10, 10}, 30, L"Run: 100 %, 2 of 2 files"},
      {{1, 4, 0, 0, 10, 10}, 40, L"Run: 25 %, 1 of 4 files, 0 B of 0 B"},
      // Without a total of the bytes, the file in turn counts with its share.
      {{1, 4, 0, -1, 10, 10, 0.5}, 30, L"Run: 37 %, 1 of 4 files, 0 B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunProgressLine(c.Counts, c.Width), c.Expected) << c.Width;
    EXPECT_LE(RunProgressLine(c.Counts, c.Width).size(), static_cast<std::size_t>(c.Width));
  }
}

TEST_F(ProgressTest, WholeRunLineTakesThePlaceOfTheFilesProgressLine) {
  FakeNow = 1000;
  TRunProgress run(State, 3, 3000);
  State.WholeRun = &run;
  run.Show();
  EXPECT_EQ(Console.Written.substr(0, 15), L"\rRun: 0 %, 0 of");
  run.FilesDone = 1;
  run.BytesDone = 1000;
  HashingFile(2000, 500);
  State.ProgressTimer.Start(250);
  Console.Written.clear();
  FakeNow += 249;
  Hasher.TransformBlock();
  EXPECT_TRUE(Console.Written.empty());
  FakeNow += 1;
  Hasher.TransformBlock();
  // The file in turn counts with the bytes read of it.
  EXPECT_EQ(Console.Written.substr(0, 31), L"\rRun: 50 %, 1 of 3 files, 1 KB ");
  EXPECT_EQ(Console.Written.find(L"File Size"), std::wstring::npos);
  Console.Written.clear();
  run.Finish();
  // The last line, then blanks over it.
  EXPECT_EQ(Console.Written.substr(0, 11), L"\rRun: 33 %,");
  EXPECT_EQ(Console.Written.back(), L'\r');
  State.WholeRun = nullptr;
}

TEST(ShowBrowsingTest, ShowsFolderAndGroupedCountThenReturnsToLineStart) {
  TRecordingConsole console;
  const std::wstring folder = NativePath(L"/data/");
  ShowBrowsing(console, folder, 0);
  EXPECT_EQ(console.Written, PadLine(L"Browsing " + folder + L" (0)") + L"\r");
  console.Written.clear();
  ShowBrowsing(console, folder, 1234567);
  EXPECT_EQ(console.Written, L"\r" + PadLine(L"Browsing " + folder + L" (1,234,567)") + L"\r");
}

TEST(ShowBrowsingTest, LongFolderIsShortenedToFitTheLine) {
  TRecordingConsole console;
  std::wstring folder = L"/";
  for (int i = 0; i < 8; ++i) folder += L"a-rather-long-folder-name-" + std::to_wstring(i) + L"/";
  ShowBrowsing(console, NativePath(folder), 42);
  const std::wstring line = console.Written.substr(0, console.Written.size() - 1);
  const std::wstring shown = line.substr(0, line.find_last_not_of(L' ') + 1);
  EXPECT_EQ(line.size(), 79u);
  EXPECT_EQ(console.Written.back(), L'\r');
  EXPECT_EQ(
      shown,
      L"Browsing " + NativePath(L"/a-rather-long-folder-name-0/../../../../../../../") + L" (42)");
}

}  // namespace
}  // namespace hsum
