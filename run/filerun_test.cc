// filerun_test.cc - tests of the run over a list of files: a file's turn on
// streams that change under the digest, and the total line.
#include "run/filerun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <vector>

#include "console/format.h"
#include "digest/md5block.h"
#include "platform/platform.h"
#include "run/progress.h"
#include "streams/memstream.h"
#include "tests/fake_console.h"
#include "tests/test_files.h"

namespace hsum {
namespace {

// A file whose size, as reported, differs from the bytes it delivers: a file
// shortened or grown while it is hashed.
class TChangingStream : public TStream {
 public:
  TChangingStream(std::int64_t reportedSize, std::size_t deliveredBytes)
      : ReportedSize(reportedSize), Bytes(deliveredBytes) {
    for (std::size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = static_cast<std::uint8_t>(i * 7);
  }

  std::int64_t Size() override { return ReportedSize; }
  std::int32_t Read(void* buffer, std::int32_t count) override {
    const auto available = static_cast<std::int64_t>(Bytes.size()) - Cursor;
    const auto delivered = static_cast<std::int32_t>(std::clamp<std::int64_t>(available, 0, count));
    if (delivered > 0)
      std::memcpy(buffer, Bytes.data() + Cursor, static_cast<std::size_t>(delivered));
    Cursor += delivered;
    return delivered;
  }
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    Cursor = origin == soBeginning ? offset
             : origin == soCurrent ? Cursor + offset
                                   : ReportedSize + offset;
    return Cursor;
  }

  std::int64_t ReportedSize;
  std::vector<std::uint8_t> Bytes;
  std::int64_t Cursor = 0;
};

class HashOpenedFileTest : public testing::Test {
 protected:
  HashOpenedFileTest() {
    State.Hasher = std::make_unique<TIdHashMessageDigest5>();
    File.Path = L"/data/file.bin";
  }

  TRecordingConsole Console;
  RunState State{Console};
  TFileResult File;
};

TEST_F(HashOpenedFileTest, FileThatEndsEarlyGetsAReadErrorAndNoSum) {
  for (const auto& [size, delivered] :
       {std::pair<std::int64_t, std::size_t>{300000, 200000}, {300000, 0}, {100, 99}}) {
    Console.Written.clear();
    State.FailedFiles = 0;
    HashOpenedFile(State, std::make_unique<TChangingStream>(size, delivered), File);
    EXPECT_EQ(File.Outcome, hoReadFailed);
    EXPECT_EQ(File.ErrorCode, 0u);
    const std::wstring path = FitPath(File.Path, 60);
    const std::wstring lineEnd(platform::ConsoleLineEnd);
    EXPECT_EQ(Console.Written, PadLine(L"Reading file: " + path) + lineEnd + L"\r" +
                                   PadLine(L"Error reading file: " + path) + lineEnd)
        << size << " " << delivered;
    EXPECT_EQ(State.FailedFiles, 1);
    EXPECT_EQ(State.TotalBytes, 0);
    EXPECT_EQ(State.CurrentStream, nullptr);
  }
}

TEST_F(HashOpenedFileTest, FileThatGrowsIsHashedAtTheSizeItHadWhenOpened) {
  auto grown = std::make_unique<TChangingStream>(1000, 5000);
  TMemoryStream opened(
      std::vector<std::uint8_t>(grown->Bytes.begin(), grown->Bytes.begin() + 1000));
  const std::wstring expected = TIdHashMessageDigest5().DigestStreamHex(opened);

  HashOpenedFile(State, std::move(grown), File);
  EXPECT_EQ(File.Outcome, hoHashed);

  std::wstring lower = expected;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  EXPECT_EQ(File.DigestHex, lower);
  EXPECT_EQ(File.Size, 1000);
  EXPECT_EQ(State.FailedFiles, 0);
}

// A file that reported no length, as a pseudo-file does, is hashed to its end
// and counts what it delivered.
TEST_F(HashOpenedFileTest, FileOfUnknownLengthIsHashedToItsEnd) {
  auto pseudo = std::make_unique<TChangingStream>(-1, 5000);
  TMemoryStream data(pseudo->Bytes);
  const std::wstring expected = LowerHexDigits(TIdHashMessageDigest5().DigestStreamHex(data));

  HashOpenedFile(State, std::move(pseudo), File);
  EXPECT_EQ(File.Outcome, hoHashed);
  EXPECT_EQ(File.DigestHex, expected);
  EXPECT_EQ(File.Size, 5000);
  EXPECT_EQ(State.FailedFiles, 0);
}

// A clock that only the digest moves: each 64-byte block it compresses takes
// one millisecond.
std::uint32_t ClockNow = 0;
std::uint32_t ReadClock() { return ClockNow; }

class TOneMsPerBlockMD5 : public TIdHashMessageDigest5 {
 public:
  void TransformBlock() override {
    TIdHashMessageDigest5::TransformBlock();
    ++ClockNow;
  }
};

// The run hands back every file in the list's order with its own path and
// outcome, whatever the number of workers, and only the files it was told
// were shown count in the totals.
TEST(FileRunTest, HandsBackEachFileInOrderWithItsPathOutcomeDigestAndSize) {
  namespace fs = std::filesystem;
  const fs::path folder = testing_support::OwnTempFolder("hsum_file_run");
  fs::create_directories(folder);
  struct TFile {
    std::string Name;
    std::string Bytes;
  };
  const std::vector<TFile> files = {
      {"a.txt", "abc"}, {"gone.txt", ""}, {"b.bin", std::string(70000, 'y')}, {"c.txt", ""}};
  std::vector<std::wstring> paths;
  for (const TFile& file : files) {
    paths.push_back((folder / file.Name).wstring());
    if (file.Name != "gone.txt") testing_support::WriteFile(folder / file.Name, file.Bytes);
  }
  for (const int workers : {1, 2}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    TRecordingConsole console;
    RunState state(console);
    state.Hasher = std::make_unique<TIdHashMessageDigest5>();
    TFileRun run([&paths](std::size_t i) { return paths[i]; }, paths.size(), workers, state);
    std::int64_t shownBytes = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      ASSERT_FALSE(run.Done());
      ASSERT_EQ(run.NextIndex(), i);
      const TFileResult& result = run.HashAndShowNext();
      EXPECT_EQ(result.Index, i);
      EXPECT_EQ(result.Path, paths[i]);
      if (files[i].Name == "gone.txt") {
        EXPECT_EQ(result.Outcome, hoOpenFailed);
        continue;
      }
      ASSERT_EQ(result.Outcome, hoHashed);
      TIdHashMessageDigest5 md5;
      EXPECT_EQ(result.DigestHex, LowerHexDigits(md5.DigestTextHex(
                                      std::wstring(files[i].Bytes.begin(), files[i].Bytes.end()))));
      EXPECT_EQ(result.Size, static_cast<std::int64_t>(files[i].Bytes.size()));
      // The last file is hashed but never shown: it adds nothing.
      if (i + 1 == files.size()) continue;
      run.CountHashed();
      shownBytes += result.Size;
    }
    EXPECT_TRUE(run.Done());
    run.Finish();
    EXPECT_EQ(state.TotalBytes, shownBytes);
    EXPECT_EQ(state.FailedFiles, 1);
  }
  fs::remove_all(folder);
}

// What a file's lines show besides the file comes with the file, for its
// turn alone: the list line that its error lines name, the place that its
// progress line shows, the name of md5sum's lines, and whether a file that
// is not there is the caller's to report.
TEST(FileRunTest, LinesOfATurnShowWhatItsReportContextHandsThem) {
  namespace fs = std::filesystem;
  const fs::path folder = testing_support::OwnTempFolder("hsum_report_context");
  fs::create_directories(folder);
  testing_support::WriteFile(folder / "a.bin", std::string(5000, 'a'));
  const std::vector<std::wstring> paths = {
      (folder / "gone.txt").wstring(), (folder / "a.bin").wstring(), (folder / "a.bin").wstring()};
  const struct {
    bool PlainOutput;
    bool NotFoundIsMissing;
    // The end of the line that the missing file leaves on the standard
    // output, whose path is fitted to the line.
    std::wstring Line;
    // What it leaves on the standard error stream.
    std::wstring Error;
  } cases[] = {
      {false, false, L"gone.txt (line 7)", L"hsum: " + paths[0] + L": "},
      {true, false, L"", L"hsum: listed name: "},
      {false, true, L"", L""},
      {true, true, L"", L""},
  };
  for (const auto& c : cases) {
    for (const int workers : {1, 2}) {
      SCOPED_TRACE(std::to_string(c.PlainOutput) + std::to_string(c.NotFoundIsMissing) + " " +
                   std::to_string(workers));
      TRecordingConsole console;
      RunState state(console);
      state.PlainOutput = c.PlainOutput;
      state.Hasher = std::make_unique<TProgressMD5>(state);
      // Every block shows the progress line.
      state.ProgressTimer.Start(0);
      TReportContext context;
      context.ShownName = L"listed name";
      context.ListLine = 7;
      context.ListPosition = L" [3/9]";
      context.NotFoundIsMissing = c.NotFoundIsMissing;
      {
        // Ended, and its workers joined, before the next run starts.
        TFileRun run([&paths](std::size_t i) { return paths[i]; }, paths.size(), workers, state);
        EXPECT_EQ(run.HashAndShowNext(context).Outcome, hoOpenFailed);
        EXPECT_EQ(state.FailedFiles, c.NotFoundIsMissing ? 0 : 1);
        EXPECT_EQ(console.Written.find(L"Error opening") != std::wstring::npos, !c.Line.empty());
        if (!c.Line.empty()) {
          EXPECT_NE(console.Written.find(c.Line), std::wstring::npos);
        }
        if (c.Error.empty()) {
          EXPECT_EQ(console.Errors, L"");
        } else {
          EXPECT_NE(console.Errors.find(c.Error), std::wstring::npos) << console.Errors;
        }
        EXPECT_EQ(state.CurrentReport, nullptr);
        run.Finish();
      }

      // A file alone, with the context and then without it, shows its own
      // progress line: only its own turn shows the place.
      const auto hashAlone = [&](const TReportContext& report) {
        console.Written.clear();
        TFileRun alone([&paths](std::size_t) { return paths[1]; }, 1, workers, state);
        EXPECT_EQ(alone.HashAndShowNext(report).Outcome, hoHashed);
        alone.Finish();
        EXPECT_EQ(state.CurrentReport, nullptr);
      };
      hashAlone(context);
      if (workers == 1 && !c.PlainOutput) {
        EXPECT_NE(console.Written.find(L"% complete"), std::wstring::npos);
        EXPECT_NE(console.Written.find(L" [3/9]"), std::wstring::npos) << console.Written;
      }
      hashAlone(TReportContext());
      EXPECT_EQ(console.Written.find(L" [3/9]"), std::wstring::npos) << console.Written;
    }
  }
  fs::remove_all(folder);
}

TEST(TotalLineTest, SumsTheSizesAndTheTimesOfEveryHashedFile) {
  namespace fs = std::filesystem;
  const fs::path folder = testing_support::OwnTempFolder("hsum_total_line");
  fs::create_directories(folder);
  const std::vector<std::pair<std::string, std::size_t>> sizes = {
      {"a.bin", 100000}, {"b.bin", 250000}, {"c.bin", 0}};
  TSelectedFiles files;
  TRecordingConsole console;
  RunState state(console, &ReadClock);
  state.Hasher = std::make_unique<TOneMsPerBlockMD5>();
  std::int64_t blocks = 0;
  for (const auto& [name, size] : sizes) {
    testing_support::WriteFile(folder / name, std::string(size, 'x'));
    files.Paths.AddPath((folder / name).wstring());
    // MD5 pads a message with at least 9 bytes up to a multiple of a block.
    blocks += static_cast<std::int64_t>((size + 8) / Md5BlockSize + 1);
  }
  files.Paths.AddPath((folder / "missing.bin").wstring());
  // The one target that selected them all.
  files.Origins.push_back({});
  ClockNow = 0xFFFFF000;  // the tick counter wraps during the run

  TSumList noList(console, ofHsum, L"", 32);
  HashFileList(state, files, 1, noList);
  WriteTotalLine(state);

  EXPECT_EQ(state.TotalBytes, 350000);
  EXPECT_EQ(state.TotalMs, blocks);
  const double rate = 350000 / 1048576.0 * 1000 / static_cast<double>(blocks);
  EXPECT_DOUBLE_EQ(state.Rate, rate);
  const std::wstring lineEnd(platform::ConsoleLineEnd);
  const std::wstring total =
      L"\r" + PadLine(L"Total Size: 342 KB, " + FormatNumber(rate, 1, false) + L" MB/sec") +
      lineEnd;
  ASSERT_GE(console.Written.size(), total.size());
  EXPECT_EQ(console.Written.substr(console.Written.size() - total.size()), total);
  EXPECT_EQ(state.FailedFiles, 1);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace hsum
