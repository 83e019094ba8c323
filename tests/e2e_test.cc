// e2e_test.cc - runs the built hsum on real files and checks its output, its
// sums against coreutils md5sum, its list file and its exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/hsum_run.h"

namespace {

using namespace hsum::testing_support;

TEST_F(HsumRun, FolderTreeSumsMatchMd5sumInCaseInsensitiveOrder) {
  // Every size around the padding boundaries, the cache window and beyond.
  const std::vector<std::pair<std::string, std::size_t>> files = {
      {"tree/e0.bin", 0},
      {"tree/B55.bin", 55},
      {"tree/c56.bin", 56},
      {"tree/d 63.bin", 63},
      {"tree/E64.bin", 64},
      {"tree/f119.bin", 119},
      {"tree/g120.bin", 120},
      {"tree/sub/h128k.bin", 131072 + 5},
      {"tree/sub/Deep/i3m.bin", 3 * 1048576 + 7},
      {"tree/\xc3\xbcn\xc3\xaf.txt", 10},
      {"tree/\xff\xfe.bin", 5},
      {"tree/.hidden", 3},
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    WriteFile(Root / files[i].first, RandomBytes(files[i].second, static_cast<unsigned>(i)));
  }
  WriteFile(Root / "tree/.git/skipped.txt", "not searched");
  // Case is ignored, "/" and "." order as characters do, and the undecodable
  // name sorts after every decodable one.
  const std::vector<std::string> expectedOrder = {"tree/.hidden",
                                                  "tree/B55.bin",
                                                  "tree/c56.bin",
                                                  "tree/d 63.bin",
                                                  "tree/e0.bin",
                                                  "tree/E64.bin",
                                                  "tree/f119.bin",
                                                  "tree/g120.bin",
                                                  "tree/sub/Deep/i3m.bin",
                                                  "tree/sub/h128k.bin",
                                                  "tree/\xc3\xbcn\xc3\xaf.txt",
                                                  "tree/\xff\xfe.bin"};

  // On a terminal every per-file line and the total line is padded to 79
  // characters.
  const TRun run = HsumOnTerminal("tree -s");

  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  std::vector<std::string> expectedSums;
  for (const std::string& name : expectedOrder) expectedSums.push_back(Md5sum(Root / name));
  EXPECT_EQ(SumsIn(run.Out), expectedSums);
  int reading = 0;
  for (const std::string& line : Lines(run.Out)) {
    const std::string shown = Shown(line);
    if (shown.rfind("Reading file: ", 0) == 0) {
      const std::string expectedPath = (Root / expectedOrder[reading++]).string();
      EXPECT_EQ(shown.substr(14, expectedPath.size()), expectedPath);
    }
    if (shown.rfind("Reading file: ", 0) == 0 || shown.rfind("MD5: ", 0) == 0 ||
        shown.rfind("Total Size: ", 0) == 0) {
      EXPECT_EQ(Width(shown), 79u) << shown;
    }
  }
  EXPECT_EQ(reading, static_cast<int>(expectedOrder.size()));
  EXPECT_NE(run.Out.find("Total Size: 3.1 MB, "), std::string::npos) << run.Out;
}

TEST_F(HsumRun, WithoutRecursionOnlyTheFolderItselfIsHashed) {
  WriteFile(Root / "top/a.txt", "a");
  WriteFile(Root / "top/sub/b.txt", "b");
  const TRun run = Hsum("top");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(SumsIn(run.Out), std::vector<std::string>{Md5sum(Root / "top/a.txt")});
}

TEST_F(HsumRun, MaskSelectsMatchingFilesOfItsFolder) {
  WriteFile(Root / "m/one.txt", "1");
  WriteFile(Root / "m/two.bin", "2");
  WriteFile(Root / "m/three.txt", "3");
  const TRun run = Hsum("'m/*.txt'");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(SumsIn(run.Out),
            (std::vector<std::string>{Md5sum(Root / "m/one.txt"), Md5sum(Root / "m/three.txt")}));
}

TEST_F(HsumRun, SingleFileArgument) {
  WriteFile(Root / "f.txt", "The quick brown fox jumps over the lazy dog");
  const TRun run = Hsum("f.txt");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(SumsIn(run.Out), std::vector<std::string>{"9e107d9d372bb6826bd81d3542a419d6"});
  EXPECT_NE(run.Out.find("Total Size: 43 B, "), std::string::npos);
}

TEST_F(HsumRun, NothingSelectedEndsWithAnEmptyTotal) {
  WriteFile(Root / "x.txt", "x");
  fs::create_directories(Root / "empty");
  for (const std::string arguments : {"empty -s", "'*.nothing'", "'no/such/dir/*.txt' -s"}) {
    const TRun run = Hsum(arguments);
    EXPECT_EQ(run.ExitCode, 0) << arguments;
    EXPECT_TRUE(SumsIn(run.Out).empty()) << arguments;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Total Size: 0 B, 0.0 MB/sec") << arguments;
    EXPECT_EQ(lines.back(), "Files: hashed 0, failed 0") << arguments;
  }
}

TEST_F(HsumRun, NoArgumentShowsUsageAndEndsAtOnceWithoutATerminal) {
  const TRun run = Hsum("");
  EXPECT_EQ(run.ExitCode, 1);
  const std::vector<std::string> lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 22u) << run.Out;
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], std::string(79, '='));
  EXPECT_EQ(lines[2].rfind("Hulmer HSUM R", 0), 0u);
  EXPECT_EQ(lines[4], std::string(79, '='));
  EXPECT_EQ(lines[6], "Use this utility to calculate the MD5 sum for files.");
  EXPECT_EQ(lines[9], "Usage:   hsum <file>|<folder> [-out:<filename>] [-s]");
  EXPECT_EQ(lines[10], "  <file> is a file to create/verify md5 sum.");
  EXPECT_EQ(lines[11], "  <folder> is processing all files in the given folder.");
  EXPECT_EQ(lines[13], "  -s - recursive folder processing.");
  EXPECT_EQ(lines[19], "hsum --help lists every switch, -check:<list> among them.");
  EXPECT_EQ(lines[21], "Press any key to quit this program.");
}

// A folder that holds only folders is no empty selection to pass in silence:
// its sub-folders need -s. A folder with a file, or none at all, says nothing.
TEST_F(HsumRun, FolderOfFoldersAloneSaysTheyNeedRecursion) {
  WriteFile(Root / "photos/2023/a.jpg", "a");
  WriteFile(Root / "mixed/b.txt", "b");
  WriteFile(Root / "mixed/sub/c.txt", "c");
  fs::create_directories(Root / "empty");
  const std::string hint = "No file in photos/: its sub-folders need -s\n";
  const struct {
    std::string Arguments;
    std::string Err;
  } cases[] = {
      {"photos", hint}, {"photos -format:md5sum", hint}, {"photos -s", ""}, {"mixed", ""},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    const TRun run = Hsum(c.Arguments);
    EXPECT_EQ(run.ExitCode, 0) << c.Arguments;
    EXPECT_EQ(run.Err, c.Err) << c.Arguments;
  }
  EXPECT_EQ(Hsum("photos -format:md5sum").Out, "");
}

TEST_F(HsumRun, FilesThatCannotBeOpenedAreReportedAndTheRunGoesOn) {
  WriteFile(Root / "d/a.txt", "a");
  WriteFile(Root / "d/z.txt", "z");
  std::system(("mkfifo '" + (Root / "d/fifo").string() + "'").c_str());
  std::system(("python3 -c 'import socket; s=socket.socket(socket.AF_UNIX); s.bind(\"" +
               (Root / "d/sock").string() + "\")'")
                  .c_str());
  fs::create_symlink(Root / "d/missing-target", Root / "d/dangling");

  const TRun run = HsumOnTerminal("d");

  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(SumsIn(run.Out),
            (std::vector<std::string>{Md5sum(Root / "d/a.txt"), Md5sum(Root / "d/z.txt")}));
  int errors = 0;
  for (const std::string& line : Lines(run.Out)) {
    if (Shown(line).rfind("Error opening file: ", 0) == 0) {
      ++errors;
      EXPECT_EQ(Width(Shown(line)), 79u);
    }
  }
  EXPECT_EQ(errors, 3) << run.Out;
}

// The run ends with what it did: the files hashed, those that failed, the
// folders that could not be searched, and the time it took; md5sum's format
// keeps md5sum's lines alone.
TEST_F(HsumRun, EndLineCountsTheFilesAndTellsTheTime) {
  WriteFile(Root / "d/a.txt", "a");
  WriteFile(Root / "d/z.txt", "z");
  std::system(("mkfifo '" + (Root / "d/fifo").string() + "'").c_str());
  WriteFile(Root / "d/shut/inside.txt", "i");
  fs::permissions(Root / "d/shut", fs::perms::none);
  const bool rootReads = fs::exists(Root / "d/shut/inside.txt");
  const struct {
    std::string Arguments;
    std::string Counts;
    int ExitCode;
  } cases[] = {
      {"d/a.txt d/z.txt", "Files: hashed 2, failed 0", 0},
      {"d", "Files: hashed 2, failed 1", 1},
      {"d/a.txt nothere", "Files: hashed 1, failed 1", 1},
      {"d -s -j:1",
       rootReads ? "Files: hashed 3, failed 1"
                 : "Files: hashed 2, failed 1, folders not searched 1",
       1},
      {"'*.none'", "Files: hashed 0, failed 0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments);
    const TRun run = Hsum(c.Arguments);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_GE(lines.size(), 2u) << run.Out;
    EXPECT_EQ(lines[lines.size() - 2].rfind("Total Size: ", 0), 0u);
    EXPECT_EQ(lines.back(), c.Counts);
    const std::vector<std::string> raw = Lines(run.RawOut);
    ASSERT_EQ(raw.size(), lines.size());
    EXPECT_EQ(raw.back().rfind(c.Counts + ", time ", 0), 0u) << raw.back();
    const std::string time = raw.back().substr(c.Counts.size());
    EXPECT_EQ(RunTimeLength(time, 0), time.size()) << raw.back();
    EXPECT_EQ(run.Out.find("FAILED"), std::string::npos);

    const TRun md5 = Hsum(c.Arguments + " -format:md5sum");
    EXPECT_EQ(md5.ExitCode, c.ExitCode);
    EXPECT_EQ(md5.RawOut.find("Files: "), std::string::npos) << md5.RawOut;
    EXPECT_EQ(md5.RawOut.find("Total Size: "), std::string::npos);
  }
  fs::permissions(Root / "d/shut", fs::perms::all);
  // A name of nothing has its reason on the standard error stream too, so
  // that it shows on the screen while the output goes to a log.
  EXPECT_EQ(Hsum("d/a.txt nothere").Err,
            "hsum: " + (Root / "nothere").string() + ": No such file or directory\n");
}

// Redirected output never shortens a path; on a terminal every line after
// the banner fits its width (one column to spare, so that none wraps), and a
// wider terminal shows more of a path.
TEST_F(HsumRun, LinesFitTheTerminalAndPathsStayWholeWhenRedirected) {
  const std::string deep = "w/" + std::string(30, 'f') + "/" + std::string(30, 'g') + "/";
  WriteFile(Root / deep / "small.txt", "small");
  // Large enough to show progress lines while it is hashed.
  std::system(("truncate -s 150M '" + (Root / deep / "big.bin").string() + "'").c_str());
  const std::string whole = (Root / deep).string();

  for (const std::string workers : {" -j:1", ""}) {
    const TRun redirected = Hsum("w -s" + workers);
    EXPECT_EQ(redirected.ExitCode, 0);
    EXPECT_NE(redirected.Out.find("Reading file: " + whole + "big.bin\n"), std::string::npos)
        << redirected.Out;
    EXPECT_NE(redirected.Out.find("Reading file: " + whole + "small.txt\n"), std::string::npos);

    for (const int columns : {40, 60, 80, 132}) {
      SCOPED_TRACE(std::to_string(columns) + workers);
      const TRun screen = HsumOnTerminal("w -s" + workers, "/dev/null", columns);
      EXPECT_EQ(screen.ExitCode, 0);
      EXPECT_EQ(SumsIn(screen.Out), SumsIn(redirected.Out));
      const std::vector<std::string> lines = Lines(screen.RawOut);
      ASSERT_GT(lines.size(), 6u);
      for (std::size_t i = 6; i < lines.size(); ++i) {
        // Every piece between carriage returns is written from the line's
        // start, so each must fit on its own.
        std::size_t start = 0;
        for (std::size_t cut; start <= lines[i].size(); start = cut + 1) {
          cut = lines[i].find('\r', start);
          if (cut == std::string::npos) cut = lines[i].size();
          EXPECT_LE(Width(lines[i].substr(start, cut - start)), columns - 1u) << lines[i];
        }
      }
      EXPECT_EQ(screen.Out.find(whole) != std::string::npos, columns == 132) << screen.Out;
      EXPECT_NE(screen.Out.find("big.bin"), std::string::npos);
    }
  }
}

TEST_F(HsumRun, ControlCharactersInNamesAreShownAsQuestionMarks) {
  WriteFile(Root / "c/a\nb\x1b[2J.txt", "data");
  const TRun run = Hsum("c -out:sums.txt");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_NE(run.Out.find("/c/a?b?[2J.txt"), std::string::npos) << run.Out;
  EXPECT_EQ(SumsIn(run.Out), std::vector<std::string>{Md5sum(Root / "c/a\nb\x1b[2J.txt")});
  EXPECT_NE(ReadFile(Root / "sums.txt").find("a?b?[2J.txt"), std::string::npos);
}

// The reader of a pipe that has all it wants (head) ends hsum without a
// report, as it ends md5sum; the run has not done its work, so it fails.
TEST_F(HsumRun, ClosedPipeEndsQuietly) {
  for (int i = 0; i < 2000; ++i) WriteFile(Root / "many" / ("f" + std::to_string(i)), "");
  for (const std::string format : {"", "-format:md5sum"}) {
    const std::string command = "cd '" + Root.string() + "' && bash -c \"'" HSUM_EXE "' many " +
                                format +
                                " 2>err | head -n 3 >/dev/null; echo \\${PIPESTATUS[0]} >rc\"";
    std::system(command.c_str());
    EXPECT_EQ(std::stoi(ReadFile(Root / "rc")), 1) << format;
    EXPECT_EQ(ReadFile(Root / "err"), "") << format;
  }
}

// A closed pipe that ends a run inside a file's turn, where the line of the
// file being read is what cannot be written: the file's stream goes back to
// the run before the run ends, never after it (a crash at exit). Long names
// make the "Reading file: " lines most of the output, so the pipe is mostly
// found closed there.
TEST_F(HsumRun, ClosedPipeInsideAFilesTurnEndsQuietly) {
  for (int i = 0; i < 300; ++i) {
    WriteFile(Root / "long" / (std::to_string(1000 + i) + std::string(200, 'n')), "some bytes");
  }
  for (int round = 0; round < 5; ++round) {
    const std::string command = "cd '" + Root.string() +
                                "' && bash -c \"'" HSUM_EXE
                                "' long -j:1 2>err | head -n 3 >/dev/null; "
                                "echo \\${PIPESTATUS[0]} >rc\"";
    std::system(command.c_str());
    EXPECT_EQ(std::stoi(ReadFile(Root / "rc")), 1) << round;
    EXPECT_EQ(ReadFile(Root / "err"), "") << round;
  }
}

// The list file: the header, a folder line whenever the folder changes, file
// lines of 79 characters with the digest from column 48, CR LF everywhere.
TEST_F(HsumRun, SumListMatchesItsLayoutByteForByte) {
  WriteFile(Root / "data/readme.txt", "");
  WriteFile(Root / "data/sub/abc.txt", "abc");
  WriteFile(Root / ("data/zz" + std::string(44, 'n') + ".txt"), "");  // 50 characters
  WriteFile(Root / ("data/" + std::string(42, 'y') + ".txt"), "");    // exactly 46

  const TRun run = Hsum("data -s -out:sums.txt");

  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::string version = Lines(run.Out)[2];
  const std::string folder = (Root / "data").string() + "/";
  const std::string empty = "d41d8cd98f00b204e9800998ecf8427e";
  const std::string expected =
      version +
      "\r\n"
      "\r\n"
      "Filename                                       MD5 sum\r\n" +
      std::string(79, '-') +
      "\r\n"
      "[" +
      folder +
      "]\r\n"
      "readme.txt                                     " +
      empty +
      "\r\n"
      "[" +
      folder +
      "sub/]\r\n"
      "abc.txt                                        900150983cd24fb0d6963f7d28e17f72\r\n"
      "[" +
      folder + "]\r\n" + std::string(42, 'y') + ".txt " + empty +
      "\r\n"
      "zz" +
      std::string(41, 'n') + "... " + empty + "\r\n";
  EXPECT_EQ(ReadFile(Root / "sums.txt"), expected);
}

TEST_F(HsumRun, ListFileInTheTargetIsReplacedAndNeverListed) {
  WriteFile(Root / "t/a.txt", "a");
  WriteFile(Root / "t/sums.txt", "an old list");
  const TRun run = Hsum("t -out:t/sums.txt");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(SumsIn(run.Out), std::vector<std::string>{Md5sum(Root / "t/a.txt")});
  const std::string list = ReadFile(Root / "t/sums.txt");
  EXPECT_EQ(list.find("sums.txt"), std::string::npos);
  EXPECT_NE(list.find("a.txt"), std::string::npos);

  // The target is the list file itself: replaced by the header, not hashed.
  const TRun self = Hsum("t/sums.txt -out:t/sums.txt");
  EXPECT_EQ(self.ExitCode, 0);
  EXPECT_TRUE(SumsIn(self.Out).empty());
  EXPECT_EQ(Lines(ReadFile(Root / "t/sums.txt")).size(), 4u);
}

TEST_F(HsumRun, OutSwitchWithoutNameIsRefused) {
  WriteFile(Root / "n/a.txt", "a");
  const TRun run = Hsum("n -out:");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "Invalid switch: -out: (a file name must follow the colon)\n");
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(Root)) entries += !entry.is_directory();
  EXPECT_EQ(entries, 0u);
}

TEST_F(HsumRun, FirstSaveThatFailsEndsTheRunWithItsMessage) {
  WriteFile(Root / "f/a.txt", "a");
  for (const std::string list : {"missing/dir/sums.txt", "f", "/dev/full"}) {
    const TRun run = Hsum("f -out:" + list);
    EXPECT_EQ(run.ExitCode, 1) << list;
    EXPECT_TRUE(SumsIn(run.Out).empty()) << list;
    EXPECT_EQ(run.Out.find("Total Size"), std::string::npos) << list;
    const bool cannotCreate = run.Err.rfind("Cannot create file \"", 0) == 0;
    EXPECT_TRUE(cannotCreate || run.Err == "Stream write error\n") << run.Err;
  }
}

TEST_F(HsumRun, NameThatNamesNothingIsAnError) {
  for (const std::string target : {"no-such-file", "no/such/dir", "sub/missing.txt"}) {
    WriteFile(Root / "sub/a.txt", "a");
    const TRun run = Hsum("-s " + target + " -out:sums.txt");
    EXPECT_EQ(run.ExitCode, 1) << target;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Error opening file: " + (Root / target).string()) << target;
    EXPECT_EQ(run.Out.find("Total Size"), std::string::npos) << target;
    EXPECT_FALSE(std::filesystem::exists(Root / "sums.txt")) << "a typo must not replace a list";
  }
}

// "*" and "?" are legal in POSIX names: a name that exists is never a mask.
TEST_F(HsumRun, NamesWithWildcardsAreTakenLiterally) {
  for (const std::string name : {"wc/a*b", "wc/aXb", "wc/aYYb", "g*/s.txt", "gA/s.txt"}) {
    WriteFile(Root / name, name);
  }
  std::filesystem::create_directories(Root / "gE");
  struct TCase {
    std::string Arguments;
    std::vector<std::string> Files;
  } cases[] = {
      {"'wc/a*b'", {"wc/a*b"}},
      {"'g*/s.txt'", {"g*/s.txt"}},
      {"'g*'", {"g*/s.txt"}},
      // A name of no file is still a mask.
      {"'wc/a?b'", {"wc/a*b", "wc/aXb"}},
  };
  for (const auto& c : cases) {
    const TRun run = Hsum(c.Arguments);
    EXPECT_EQ(run.ExitCode, 0) << c.Arguments;
    std::vector<std::string> sums;
    for (const std::string& file : c.Files) sums.push_back(Md5sum(Root / file));
    EXPECT_EQ(SumsIn(run.Out), sums) << c.Arguments;
    EXPECT_EQ(run.Out.find("/gE/"), std::string::npos) << c.Arguments;
  }
}

TEST_F(HsumRun, HelpAndVersionEndAtOnce) {
  for (const std::string argument : {"--help", "-h", "'-?'", "x -h"}) {
    const TRun run = Hsum(argument);
    EXPECT_EQ(run.ExitCode, 0) << argument;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_GT(lines.size(), 18u) << run.Out;
    EXPECT_EQ(lines[9], "Usage:   hsum <file>|<folder> [-out:<filename>] [-s]");
    EXPECT_EQ(run.Out.find("Press any key"), std::string::npos);
    // Every switch beyond the usage text has its line.
    for (const std::string sw :
         {"  -j:", "  -format:", "  -files:", "  - ", "  -- ", "  -check:", "  -q ",
          "  -missingok ", "  -root:", "  -status ", "  --help", "--version"}) {
      EXPECT_NE(run.Out.find(sw), std::string::npos) << sw;
    }
    for (const std::string& line : lines) EXPECT_LE(Width(line), 79u) << line;
  }
  const TRun version = Hsum("--version");
  EXPECT_EQ(version.ExitCode, 0);
  const std::vector<std::string> lines = Lines(version.Out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Hulmer HSUM R", 0), 0u);
}

// Names reach the terminal printable on both streams, whichever line they are in.
TEST_F(HsumRun, ErrorReportsShowControlCharactersAsQuestionMarks) {
  WriteFile(Root / "d/a.txt", "a");
  const TRun run = Hsum("d \"$(printf -- '-out:no\\033[31mdir/x.lst')\"");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("Cannot create file \"" + Root.string() + "/no?[31mdir/x.lst\""),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(run.Err.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.Out.find('\x1b'), std::string::npos);
}

// Names with a carriage return, a line feed or a backslash are escaped in
// md5sum's lines as md5sum escapes them, so that each stays one line: the
// output is md5sum's, the list checks out with md5sum, and md5sum's list
// checks out with hsum.
TEST_F(HsumRun, NamesWithLineBreaksAndBackslashesAreEscapedAsMd5sumEscapesThem) {
  const std::vector<std::string> names = {"e/a\rb", "e/c\nd", "e/e\\f", "e/g\r\n\\h", "e/plain"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    WriteFile(Root / names[i], RandomBytes(i * 10, static_cast<unsigned>(i)));
  }
  const std::string expected = [this] {
    std::system(("cd '" + Root.string() + "' && md5sum e/* > expected.md5").c_str());
    return ReadFile(Root / "expected.md5");
  }();
  ASSERT_EQ(Lines(expected).size(), names.size());
  for (const std::string workers : {"-j:1", ""}) {
    SCOPED_TRACE(workers);
    const TRun run = Hsum("'e/*' -format:md5sum " + workers);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, expected);
    ASSERT_EQ(Hsum("e -format:md5sum -out:list.md5 " + workers).ExitCode, 0);
    EXPECT_EQ(ReadFile(Root / "list.md5"), expected);
    EXPECT_EQ(std::system(("cd '" + Root.string() + "' && md5sum -c --status list.md5").c_str()),
              0);
    const TRun check = Hsum("-check:expected.md5 -format:md5sum " + workers);
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
    EXPECT_EQ(Lines(check.Out).size(), names.size()) << check.Out;
  }
}

}  // namespace
