// check_test.cc - runs hsum -check: on lists that hsum and md5sum wrote, on
// lists written by hand to pin down how lines pair with files, and on
// hostile lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/hsum_run.h"

namespace {

using namespace hsum::testing_support;
using HsumCheck = HsumRun;

// The verdicts of a check's output, in order: OK, FAILED, MISSING,
// UNREADABLE or AMBIGUOUS.
std::vector<std::string> Verdicts(const std::string& out) {
  std::vector<std::string> verdicts;
  for (const std::string& line : Lines(out)) {
    const std::string shown = Shown(line);
    if (shown.rfind("MD5: ", 0) == 0) {
      if (shown.find(" OK") != std::string::npos) verdicts.push_back("OK");
      if (shown.find(" FAILED (line ") != std::string::npos) verdicts.push_back("FAILED");
    } else if (shown.rfind("Missing file: ", 0) == 0) {
      verdicts.push_back("MISSING");
    } else if (shown.rfind("Error opening file: ", 0) == 0 ||
               shown.rfind("Error reading file: ", 0) == 0) {
      verdicts.push_back("UNREADABLE");
    } else if (shown.rfind("Ambiguous name: ", 0) == 0) {
      verdicts.push_back("AMBIGUOUS");
    }
  }
  return verdicts;
}

int LinesWith(const std::string& text, const std::string& what) {
  int count = 0;
  for (const std::string& line : Lines(text)) count += Shown(line).find(what) != std::string::npos;
  return count;
}

// What hsum with the arguments, run in root with its standard output on a
// terminal of that many columns, writes there.
std::string OnTerminal(const fs::path& root, int columns, const std::string& arguments) {
  const fs::path out = root / ".terminal";
  WriteFile(root / ".run.sh", "cd '" + root.string() + "' && '" HSUM_EXE "' " + arguments + "\n");
  std::system(("python3 '" HSUM_SOURCE_DIR "/tests/on_terminal.py' --columns " +
               std::to_string(columns) + " 'sh \"" + (root / ".run.sh").string() +
               "\"' </dev/null >'" + out.string() + "'")
                  .c_str());
  const std::string text = ReadFile(out);
  fs::remove(out), fs::remove(root / ".run.sh");
  return text;
}

// The closing count line of a check.
std::string Counts(const std::string& out) {
  for (const std::string& line : Lines(out)) {
    const std::string shown = Shown(line);
    if (shown.rfind("Listed files: ", 0) == 0)
      return shown.substr(0, shown.find_last_not_of(' ') + 1);
  }
  return "";
}

// md5sum -c with the arguments, run in folder under wrapper (as Hsum runs
// hsum), with its name at the start of its error lines made hsum's, so that
// the two programs' lines compare.
TRun Md5sumCheck(const fs::path& root, const fs::path& folder, const std::string& arguments,
                 const std::string& wrapper = "") {
  const fs::path out = root / ".mout", err = root / ".merr", rc = root / ".mrc";
  std::system(("cd '" + folder.string() + "' && LC_ALL=C " + wrapper + " md5sum -c " + arguments +
               " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'; echo $? >'" +
               rc.string() + "'")
                  .c_str());
  TRun run{ReadFile(out), "", std::stoi(ReadFile(rc)), ""};
  const std::string md5sumErr = ReadFile(err);
  fs::remove(out), fs::remove(err), fs::remove(rc);
  const std::string name = "md5sum: ";
  for (std::size_t start = 0; start < md5sumErr.size();) {
    std::size_t end = md5sumErr.find('\n', start);
    end = end == std::string::npos ? md5sumErr.size() : end + 1;
    const std::string line = md5sumErr.substr(start, end - start);
    run.Err += line.rfind(name, 0) == 0 ? "hsum: " + line.substr(name.size()) : line;
    start = end;
  }
  return run;
}

TEST_F(HsumCheck, ListWrittenByHsumChecksOutAndFindsWhatChanged) {
  const std::string cutA = "t/" + std::string(44, 'c') + "-one-long-name";
  const std::string cutB = "t/" + std::string(44, 'c') + "-two-long-name";
  const std::vector<std::string> names = {"t/a.txt",        "t/sub/b.bin", "t/ctl\x1b[31m\x01.txt",
                                          "t/\xff\xfe odd", cutA,          cutB,
                                          "t/trail ",       "t/sub/deep/e"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    WriteFile(Root / names[i], RandomBytes(1000 + i * 70000, static_cast<unsigned>(i)));
  }
  ASSERT_EQ(Hsum("t -s -out:l.txt").ExitCode, 0);

  for (const std::string workers : {"1", "2"}) {
    const TRun run = Hsum("-check:l.txt -j:" + workers);
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_EQ(Verdicts(run.Out), std::vector<std::string>(names.size(), "OK"));
    EXPECT_EQ(Counts(run.Out),
              "Listed files: 8 - OK 8, failed 0, missing 0, unreadable 0, ambiguous 0");
    EXPECT_EQ(run.Out.find('\x1b'), std::string::npos);
  }

  // One byte changed, one file deleted and one added.
  std::string changed = ReadFile(Root / "t/sub/b.bin");
  changed[500] = static_cast<char>(changed[500] ^ 1);
  WriteFile(Root / "t/sub/b.bin", changed);
  fs::remove(Root / cutB);
  WriteFile(Root / "t/added.txt", "new");
  const TRun run = Hsum("-check:l.txt");
  EXPECT_EQ(run.ExitCode, 1);
  // The deleted file's cut name is another's too, which may have taken its
  // place: ambiguous, not missing.
  EXPECT_EQ(Counts(run.Out),
            "Listed files: 8 - OK 6, FAILED 1, missing 0, unreadable 0, ambiguous 1");
  EXPECT_EQ(run.Out.find("added.txt"), std::string::npos);
  EXPECT_NE(run.Out.find(" FAILED (line "), std::string::npos);
}

// A script's grep FAILED finds the check's failures and nothing else, in
// every list format, with or without -q, by any workers: each FAILED line
// names its file whole and gives the computed and the listed sum.
TEST_F(HsumCheck, FailedStandsInTheOutputOnlyWhenAFileFailed) {
  WriteFile(Root / "g/a.txt", "a");
  WriteFile(Root / "g/b.txt", "b");
  ASSERT_EQ(Hsum("g -out:l.txt").ExitCode, 0);
  ASSERT_EQ(Hsum("g -out:l.md5 -format:md5sum").ExitCode, 0);
  for (const std::string list : {"l.txt", "l.md5"}) {
    for (const std::string quiet : {"", " -q"}) {
      const TRun clean = Hsum("-check:" + list + quiet);
      EXPECT_EQ(clean.ExitCode, 0) << list << quiet;
      EXPECT_EQ(clean.Out.find("FAILED"), std::string::npos) << clean.Out;
      EXPECT_NE(clean.Out.find(", failed 0, "), std::string::npos) << clean.Out;
    }
  }
  const std::string listed = Md5sum(Root / "g/b.txt");
  WriteFile(Root / "g/b.txt", "changed");
  // Older than the files: the line says that the file changed after it.
  for (const std::string list : {"l.txt", "l.md5"}) {
    fs::last_write_time(Root / list, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  const struct {
    std::string List;
    int Line;  // b.txt's
  } lists[] = {{"l.txt", 7}, {"l.md5", 2}};
  for (const auto& [list, line] : lists) {
    for (const std::string switches : {" -j:1", " -q -j:1", "", " -q"}) {
      const TRun failed = Hsum("-check:" + list + switches);
      EXPECT_EQ(failed.ExitCode, 1);
      std::vector<std::string> matching;
      for (const std::string& text : Lines(failed.Out)) {
        if (text.find("FAILED") != std::string::npos) matching.push_back(text);
      }
      EXPECT_EQ(matching,
                (std::vector<std::string>{
                    "MD5: " + Md5sum(Root / "g/b.txt") + " FAILED (line " + std::to_string(line) +
                        "): " + (Root / "g/b.txt").string() + ", listed " + listed +
                        ": changed after the list was written",
                    "Listed files: 2 - OK 1, FAILED 1, missing 0, unreadable 0, ambiguous 0"}))
          << list << switches << "\n"
          << failed.Out;
    }
  }
}

// A check says which folders it verifies: the first line names the folder
// that an hsum list's folders lie under. A list copied or moved with its
// files keeps the folders where it was made; once they all lie outside the
// folder that holds the list, the check says so once and names the -root:
// that checks the files beside it.
TEST_F(HsumCheck, CheckSaysWhichFoldersItVerifies) {
  WriteFile(Root / "photos/a.jpg", "a");
  WriteFile(Root / "photos/2024/b.jpg", "b");
  ASSERT_EQ(Hsum("'" + (Root / "photos").string() + "' -s -out:photos/sums.txt").ExitCode, 0);
  const std::string photos = (Root / "photos").string() + "/";
  const std::string heading = "Checking list: ";
  const auto headingOf = [&](const TRun& run) {
    for (const std::string& line : Lines(run.Out)) {
      if (line.rfind(heading, 0) == 0) return line.substr(0, line.find_last_not_of(' ') + 1);
    }
    return std::string();
  };
  const auto outside = [](const std::string& shared, const std::string& holding) {
    return "The list's folders lie outside the folder that holds it: checking the files under " +
           shared + "\nTo check the files beside the list instead: -root:" + holding + "\n";
  };
  const auto noted = [](const std::string& text) {
    const std::string start = "The list's folders lie outside";
    const std::size_t at = text.find(start);
    if (at == std::string::npos) return std::string();
    EXPECT_EQ(text.find(start, at + 1), std::string::npos) << text;
    const std::size_t second = text.find('\n', at);
    return text.substr(at, text.find('\n', second + 1) + 1 - at);
  };

  for (const std::string workers : {"-j:1", ""}) {
    SCOPED_TRACE(workers);
    // At home: the folders under the list's own, and nothing to say.
    const TRun home = Hsum("-check:photos/sums.txt " + workers);
    EXPECT_EQ(home.ExitCode, 0) << home.Out;
    EXPECT_EQ(headingOf(home),
              heading + photos + "sums.txt (hsum format, folders under " + photos + ")");
    EXPECT_EQ(noted(home.Out), "");
  }

  // A backup copy with a byte changed: the list still names the originals,
  // which are fine, and says so; -root: checks the copy.
  fs::create_directory(Root / "backup");
  fs::copy(Root / "photos", Root / "backup/photos", fs::copy_options::recursive);
  WriteFile(Root / "backup/photos/2024/b.jpg", "B");
  const std::string backup = (Root / "backup/photos").string() + "/";
  for (const std::string workers : {"-j:1", ""}) {
    SCOPED_TRACE(workers);
    const TRun copied = Hsum("-check:backup/photos/sums.txt " + workers);
    EXPECT_EQ(copied.ExitCode, 0) << copied.Out;
    EXPECT_EQ(headingOf(copied),
              heading + backup + "sums.txt (hsum format, folders under " + photos + ")");
    EXPECT_EQ(noted(copied.Out), outside(photos, backup)) << copied.Out;
    EXPECT_EQ(Counts(copied.Out),
              "Listed files: 2 - OK 2, failed 0, missing 0, unreadable 0, ambiguous 0");

    const TRun rooted = Hsum("-check:backup/photos/sums.txt -root:backup/photos " + workers);
    EXPECT_EQ(rooted.ExitCode, 1);
    EXPECT_EQ(headingOf(rooted),
              heading + backup + "sums.txt (hsum format, folders under " + backup + ")");
    EXPECT_EQ(noted(rooted.Out), "");
    EXPECT_NE(rooted.Out.find("): " + backup + "2024/b.jpg, listed " +
                              Md5sum(Root / "photos/2024/b.jpg")),
              std::string::npos)
        << rooted.Out;

    // In md5sum's lines the note goes to the standard error stream, which
    // leaves the standard output md5sum's.
    const TRun md5sum = Hsum("-check:backup/photos/sums.txt -format:md5sum " + workers);
    EXPECT_EQ(md5sum.Out, photos + "2024/b.jpg: OK\n" + photos + "a.jpg: OK\n");
    const std::string err = outside(photos, backup);
    EXPECT_EQ(md5sum.Err, "hsum: " + err.substr(0, err.find('\n') + 1) +
                              "hsum: " + err.substr(err.find('\n') + 1));
  }

  // The archive renamed, list and all: its lines are missing, and the check
  // says where they were looked for.
  fs::rename(Root / "photos", Root / "archive");
  const std::string archive = (Root / "archive").string() + "/";
  const TRun moved = Hsum("-check:archive/sums.txt");
  EXPECT_EQ(moved.ExitCode, 1);
  EXPECT_EQ(noted(moved.Out), outside(photos, archive)) << moved.Out;
  EXPECT_EQ(Counts(moved.Out),
            "Listed files: 2 - OK 0, failed 0, missing 2, unreadable 0, ambiguous 0");
  EXPECT_EQ(Counts(Hsum("-check:archive/sums.txt -root:archive").Out),
            "Listed files: 2 - OK 2, failed 0, missing 0, unreadable 0, ambiguous 0");
}

// On a terminal a FAILED verdict keeps to the screen's width where its fixed
// parts allow: the file's path is fitted to the first line, and the listed sum
// and the note that follow go on lines of their own where the line has no room
// for them; a screen wide enough shows the one line of a log.
TEST_F(HsumCheck, FailedVerdictKeepsToTheTerminalsWidth) {
  WriteFile(Root / "a-folder-with-a-long-name/and-a-file-with-a-long-name.txt", "b");
  ASSERT_EQ(Hsum("a-folder-with-a-long-name -out:l.txt").ExitCode, 0);
  const std::string listed =
      Md5sum(Root / "a-folder-with-a-long-name/and-a-file-with-a-long-name.txt");
  WriteFile(Root / "a-folder-with-a-long-name/and-a-file-with-a-long-name.txt", "changed");
  const std::string computed =
      Md5sum(Root / "a-folder-with-a-long-name/and-a-file-with-a-long-name.txt");
  std::string logged;
  for (const std::string& line : Lines(Hsum("-check:l.txt").Out)) {
    if (line.rfind("MD5: ", 0) == 0) logged = line;
  }
  ASSERT_EQ(logged.rfind("MD5: " + computed + " FAILED (line 6): ", 0), 0u) << logged;
  for (const int columns : {80, 132, 400}) {
    SCOPED_TRACE(columns);
    const std::string screen = OnTerminal(Root, columns, "-check:l.txt -j:1");
    std::vector<std::string> verdict;
    for (const std::string& line : Lines(screen)) {
      const std::string shown = Shown(line);
      if (shown.rfind("MD5: ", 0) == 0 || (!verdict.empty() && shown.rfind("     ", 0) == 0)) {
        verdict.push_back(shown.substr(0, shown.find_last_not_of(' ') + 1));
        EXPECT_LT(Width(shown), static_cast<std::size_t>(columns)) << shown;
      }
    }
    if (columns == 400) {
      EXPECT_EQ(verdict, std::vector<std::string>{logged});
      continue;
    }
    ASSERT_GE(verdict.size(), 2u) << screen;
    EXPECT_EQ(verdict[0].rfind("MD5: " + computed + " FAILED (line 6)", 0), 0u);
    std::string text;
    for (const std::string& line : verdict) text += line + "\n";
    EXPECT_NE(text.find("and-a-file-with-a-long-name.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("\n     listed " + listed), std::string::npos) << text;
    EXPECT_NE(text.find("changed after the list was written\n"), std::string::npos) << text;
  }
}

TEST_F(HsumCheck, ListWrittenByMd5sumGetsMd5sumsVerdicts) {
  const std::vector<std::string> names = {"plain.txt", "new\nline", "back\\slash",
                                          "gone",      "changed",   "sp ace "};
  for (std::size_t i = 0; i < names.size(); ++i) {
    WriteFile(Root / "m" / names[i], RandomBytes(100 + i, static_cast<unsigned>(i)));
  }
  for (const std::string style : {"", "--tag ", "-b "}) {
    const std::string list = "m/list" + std::to_string(style.size()) + ".md5";
    std::system(("cd '" + (Root / "m").string() + "' && md5sum " + style +
                 "plain.txt 'new\nline' 'back\\slash' gone changed 'sp ace ' >'" +
                 (Root / list).string() + "'")
                    .c_str());
  }
  fs::remove(Root / "m/gone");
  WriteFile(Root / "m/changed", "something else");

  for (const std::string list : {"m/list0.md5", "m/list6.md5", "m/list3.md5"}) {
    const std::string check = "cd '" + (Root / "m").string() + "' && md5sum -c '" +
                              (Root / list).string() + "' 2>/dev/null | sed 's/.*: //' >'" +
                              (Root / "expected").string() + "'";
    std::system(check.c_str());
    std::vector<std::string> expected;
    for (const std::string& verdict : Lines(ReadFile(Root / "expected"))) {
      expected.push_back(verdict == "FAILED open or read" ? "MISSING" : verdict);
    }
    ASSERT_EQ(expected.size(), names.size()) << list;
    for (const std::string workers : {"1", "3"}) {
      const TRun run = Hsum("-check:" + list + " -j:" + workers);
      EXPECT_EQ(Verdicts(run.Out), expected) << list << "\n" << run.Out;
      EXPECT_EQ(run.ExitCode, 1);
    }
  }
}

// md5sum opens a list's names through the file system: ".." after a link is
// the parent of the link's target, and "\\" is an ordinary character.
TEST_F(HsumCheck, Md5sumListNamesAreOpenedAsMd5sumOpensThem) {
  WriteFile(Root / "m/real/a.txt", "the real one");
  WriteFile(Root / "m/real/sub/x", "x");
  WriteFile(Root / "m/a.txt", "the wrong one");
  WriteFile(Root / "m/\\lead.txt", "leading backslash");
  fs::create_directory_symlink("real/sub", Root / "m/link");
  std::system(("cd '" + (Root / "m").string() +
               "' && md5sum 'link/../a.txt' '\\lead.txt' >list.md5 && md5sum -c list.md5 "
               "2>/dev/null | sed 's/.*: //' >expected")
                  .c_str());
  const std::vector<std::string> expected = Lines(ReadFile(Root / "m/expected"));
  ASSERT_EQ(expected, (std::vector<std::string>{"OK", "OK"}));
  for (const std::string workers : {"1", "3"}) {
    const TRun run = Hsum("-check:m/list.md5 -j:" + workers);
    EXPECT_EQ(Verdicts(run.Out), expected) << run.Out;
    EXPECT_EQ(run.ExitCode, 0);
  }

  // A tab for the blank, and OpenSSL's tag lines, as md5sum -c reads them.
  const std::string sum = Md5sum(Root / "m/real/a.txt");
  WriteFile(Root / "m/forms.md5",
            sum + "\treal/a.txt\nMD5(real/a.txt)= " + sum + "\nMD5 (a.txt)=\t" + sum + "\n");
  std::system(("cd '" + (Root / "m").string() +
               "' && md5sum -c forms.md5 2>/dev/null | sed 's/.*: //' >expected")
                  .c_str());
  const std::vector<std::string> forms = Lines(ReadFile(Root / "m/expected"));
  ASSERT_EQ(forms, (std::vector<std::string>{"OK", "OK", "FAILED"}));
  const TRun run = Hsum("-check:m/forms.md5");
  EXPECT_EQ(Verdicts(run.Out), forms) << run.Out;
  EXPECT_EQ(run.Err, "");
}

// -missingok passes over files that are not there, never files that are and
// could not be verified: in a folder that cannot be listed, or a folder now.
TEST_F(HsumCheck, MissingOkNeverPassesWhatWasNotVerified) {
  WriteFile(Root / "p/locked/x.txt", "x");
  // A folder line with "?" for a control character, below the folder that
  // cannot be listed: which folder it stands for cannot be told.
  WriteFile(Root / "p/locked/ctl\x01dir/y.txt", "y");
  WriteFile(Root / "p/nowdir", "n");
  WriteFile(Root / "p/ok.txt", "ok");
  WriteFile(Root / "p/target.txt", "t");
  fs::create_symlink("target.txt", Root / "p/lnk");
  ASSERT_EQ(Hsum("p -s -out:p.lst").ExitCode, 0);
  std::system(("cd '" + (Root / "p").string() + "' && md5sum locked/x.txt nowdir lnk ok.txt >p.md5")
                  .c_str());
  fs::remove(Root / "p/nowdir");
  fs::create_directory(Root / "p/nowdir");
  fs::remove(Root / "p/target.txt");
  fs::permissions(Root, fs::perms::all);
  fs::permissions(Root / "p/locked", fs::perms::none);
  // Permissions do not bind root: run as nobody then.
  const bool asRoot = std::system("test \"$(id -u)\" = 0") == 0;
  const std::string nobody = asRoot ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";

  for (const std::string workers : {"1", "3"}) {
    const TRun own = Hsum("-check:p.lst -missingok -j:" + workers, "/dev/null", nobody);
    EXPECT_EQ(own.ExitCode, 1) << own.Out;
    EXPECT_EQ(Counts(own.Out),
              "Listed files: 6 - OK 1, failed 0, missing 2, unreadable 3, ambiguous 0");

    std::system(("cd '" + (Root / "p").string() + "' && " + nobody +
                 " md5sum -c --ignore-missing p.md5 2>/dev/null | sed 's/.*: //' >../expected")
                    .c_str());
    std::vector<std::string> expected;
    for (const std::string& verdict : Lines(ReadFile(Root / "expected"))) {
      expected.push_back(verdict == "FAILED open or read" ? "UNREADABLE" : verdict);
    }
    ASSERT_EQ(expected, (std::vector<std::string>{"UNREADABLE", "UNREADABLE", "OK"}));
    const TRun md5 = Hsum("-check:p/p.md5 -missingok -j:" + workers, "/dev/null", nobody);
    EXPECT_EQ(Verdicts(md5.Out), expected) << md5.Out;
    EXPECT_EQ(md5.ExitCode, 1);
  }
  fs::permissions(Root / "p/locked", fs::perms::all);
}

// Verdicts come in the list's order, also for a name that stands twice; the
// file is hashed once.
TEST_F(HsumCheck, VerdictsComeInTheListsOrder) {
  WriteFile(Root / "o/a.txt", "a");
  WriteFile(Root / "o/empty", "");
  const std::string a = Md5sum(Root / "o/a.txt");
  WriteFile(Root / "o/l.md5", a + "  a.txt\n" + Md5sum(Root / "o/empty") + "  empty\n" +
                                  Md5sum(Root / "o/empty") + "  a.txt\n" + a + "  gone\n" + a +
                                  "  a.txt\n");
  for (const std::string workers : {"1", "3"}) {
    const TRun run = Hsum("-check:o/l.md5 -j:" + workers);
    EXPECT_EQ(Verdicts(run.Out), (std::vector<std::string>{"OK", "OK", "FAILED", "MISSING", "OK"}))
        << run.Out;
    EXPECT_NE(run.Out.find("FAILED (line 3)"), std::string::npos);
    EXPECT_EQ(LinesWith(run.Out, "Reading file: " + (Root / "o/a.txt").string()), 3);
    EXPECT_NE(run.Out.find("Total Size: 1 B, "), std::string::npos) << "a.txt once";
  }

  // A list longer than a batch: every line gets its verdict, and the
  // rejected line of a later batch is counted.
  std::string list;
  for (int i = 0; i < 20000; ++i) list += a + (i % 2 == 0 ? "  a.txt\n" : "  gone\n");
  list += "not a sum line\n";
  WriteFile(Root / "o/long.md5", list);
  const TRun run = Hsum("-check:o/long.md5 -q -missingok");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(Counts(run.Out),
            "Listed files: 20000 - OK 10000, failed 0, missing 10000, unreadable 0, ambiguous 0, "
            "rejected lines 1");
  EXPECT_EQ(run.Err, "List line 20001: not an MD5 sum line\n");
}

// A name that stands in many lines of a batch, among missing, unreadable and
// failing ones, is hashed once whatever the workers: its later lines show its
// file again, as one after the other shows them, and md5sum -c gives the same
// verdicts.
TEST_F(HsumCheck, NamesRepeatedInABatchAreHashedOnceByAnyWorkers) {
  const std::size_t middle = 256;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < middle + 150; ++i) {
    std::string name = "f" + std::to_string(i % 7);
    if (i % 50 == 3) name = "gone";
    if (i % 50 == 5) name = "sub";
    if (i % 50 == 7) name = "bad";
    if (i >= middle && i % 10 == 1) name = "late" + std::to_string(i % 3);
    if (i + 1 == middle || i == middle || i == middle + 149) name = "edge";
    names.push_back(name);
  }
  std::int64_t bytes = 0;
  std::map<std::string, std::string> sums;
  for (const std::string& name : names) {
    if (name == "gone" || name == "sub" || sums.count(name) > 0) continue;
    const std::string content(name.size() * 3 + name.back(), name.back());
    WriteFile(Root / "r" / name, content);
    bytes += static_cast<std::int64_t>(content.size());
    sums[name] = name == "bad" ? std::string(32, '0') : Md5sum(Root / "r" / name);
  }
  fs::create_directories(Root / "r/sub");
  std::string list;
  for (const std::string& name : names) {
    list += (sums.count(name) > 0 ? sums[name] : std::string(32, 'a')) + "  " + name + "\n";
  }
  WriteFile(Root / "r/l.md5", list);

  // The totals' rate is a matter of time.
  const auto withoutRate = [](const std::string& out) {
    const std::size_t total = out.find("Total Size: ");
    return total == std::string::npos
               ? out
               : out.substr(0, out.find(',', total)) + out.substr(out.find('\n', total));
  };
  const TRun alone = Hsum("-check:r/l.md5 -j:1");
  EXPECT_EQ(alone.ExitCode, 1);
  EXPECT_NE(alone.Out.find("Total Size: " + std::to_string(bytes) + " B,"), std::string::npos)
      << "each file once";
  EXPECT_EQ(LinesWith(alone.Out, "Reading file: " + (Root / "r/edge").string()), 3);
  EXPECT_EQ(LinesWith(alone.Out, "Reading file: " + (Root / "r/f0").string()),
            std::count(names.begin(), names.end(), "f0"));
  for (const std::string workers : {"2", "8"}) {
    const TRun run = Hsum("-check:r/l.md5 -j:" + workers);
    EXPECT_EQ(withoutRate(run.Out), withoutRate(alone.Out)) << workers;
    EXPECT_EQ(run.Err, alone.Err) << workers;
    EXPECT_EQ(run.ExitCode, alone.ExitCode);
  }

  const TRun reference = Md5sumCheck(Root, Root / "r", "l.md5");
  // The files are older than the list: those that fail are damaged, which
  // md5sum does not tell.
  const std::string damaged =
      "hsum: WARNING: 8 listed files changed in content but not in time: damaged?\n";
  for (const std::string workers : {"1", "2"}) {
    const TRun run = Hsum("-check:r/l.md5 -format:md5sum -j:" + workers);
    EXPECT_EQ(run.Out, reference.Out) << workers;
    EXPECT_EQ(run.Err, reference.Err + damaged) << workers;
    EXPECT_EQ(run.ExitCode, reference.ExitCode);
  }
}

// Every line about a listed file names its list line, so that paths that
// look alike when shortened can be told apart; a blank at a name's end shows.
TEST_F(HsumCheck, LinesAboutFilesNameTheirListLine) {
  const std::string deep = "m/" + std::string(30, 'd') + "/" + std::string(30, 'e') + "/";
  WriteFile(Root / deep / "present", "p");
  std::system(("mkfifo '" + (Root / deep / "fifo").string() + "'").c_str());
  const std::string sum = Md5sum(Root / deep / "present");
  std::string list;
  for (const std::string name : {"gone-1", "gone-2", "gone-3", "blank ", "fifo"}) {
    list += sum + "  " + deep.substr(2) + name + "\n";
  }
  WriteFile(Root / "m/l.md5", list);
  // Redirected, the paths are whole; on a terminal they are shortened to its
  // width, and the list line tells them apart.
  const TRun redirected = Hsum("-check:m/l.md5 -j:1");
  const TRun screen = HsumOnTerminal("-check:m/l.md5 -j:1");
  for (const TRun* run : {&redirected, &screen}) {
    EXPECT_EQ(run->ExitCode, 1);
    std::vector<std::string> lines;
    for (const std::string& line : Lines(run->Out)) {
      const std::string shown = Shown(line);
      if (shown.rfind("Missing file: ", 0) == 0 || shown.rfind("Error opening file: ", 0) == 0) {
        lines.push_back(shown.substr(0, shown.find_last_not_of(' ') + 1));
      }
    }
    ASSERT_EQ(lines.size(), 5u) << run->Out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string where = " (line " + std::to_string(i + 1) + ")";
      EXPECT_EQ(lines[i].substr(lines[i].size() - where.size()), where) << lines[i];
      if (run == &screen) {
        EXPECT_LE(Width(lines[i]), 79u) << lines[i];
      }
    }
    EXPECT_EQ(lines[3].substr(lines[3].size() - 17), "/blank ' (line 4)") << lines[3];
    EXPECT_EQ(lines[4].rfind("Error opening file: ", 0), 0u);
  }
  const std::string whole = (Root / deep).string();
  EXPECT_NE(redirected.Out.find("Missing file: " + whole + "gone-1 (line 1)\n"), std::string::npos)
      << redirected.Out;
  EXPECT_NE(redirected.Out.find("Missing file: '" + whole + "blank ' (line 4)\n"),
            std::string::npos);
  EXPECT_NE(redirected.Out.find("Error opening file: " + whole + "fifo (line 5)\n"),
            std::string::npos);
  EXPECT_EQ(screen.Out.find(whole), std::string::npos) << "the screen shows the paths shortened";
}

// The writer shows a control character in a folder line as "?"; the check
// finds the folder all the same.
TEST_F(HsumCheck, FolderNamesWithControlCharactersCheckOut) {
  WriteFile(Root / "t/ct\x01l/a.txt", "a");
  WriteFile(Root / "t/ct\x01l/in\x1b[1m/b.txt", "b");
  WriteFile(Root / "t/ct?l/c.txt", "c");
  ASSERT_EQ(Hsum("t -s -out:l.txt").ExitCode, 0);
  ASSERT_NE(ReadFile(Root / "l.txt").find("/t/ct?l/in?[1m/]"), std::string::npos);
  const TRun run = Hsum("-check:l.txt -j:1");
  EXPECT_EQ(run.ExitCode, 0) << run.Out;
  EXPECT_EQ(Verdicts(run.Out), (std::vector<std::string>{"OK", "OK", "OK"}));
}

// A list joined by cat from several runs (one a machine, say) checks as one:
// each part's header is passed over.
TEST_F(HsumCheck, ListsJoinedByCatCheckAsOne) {
  WriteFile(Root / "one/a.txt", "a");
  WriteFile(Root / "two/b.txt", "b");
  WriteFile(Root / "two/sub/c.txt", "c");
  ASSERT_EQ(Hsum("one -out:one.lst").ExitCode, 0);
  ASSERT_EQ(Hsum("two -s -out:two.lst").ExitCode, 0);
  WriteFile(Root / "all.lst", ReadFile(Root / "one.lst") + ReadFile(Root / "two.lst"));
  const TRun run = Hsum("-check:all.lst -j:1");
  EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(Verdicts(run.Out), (std::vector<std::string>{"OK", "OK", "OK"}));
}

// How list lines of an hsum list pair with the files of their folder, where a
// name field stands for more than one name.
TEST_F(HsumCheck, LinesPairWithFilesOfTheirNameField) {
  const std::string cut1 = std::string(43, 'x') + "-alpha";
  const std::string cut2 = std::string(43, 'x') + "-beta";
  const std::string field = std::string(43, 'x') + "...";
  const std::vector<std::pair<std::string, std::string>> files = {
      {cut1, "one"},   {cut2, "two"}, {"trail", "t1"}, {"trail ", "t2"},
      {"c\x01z", "c"}, {"c?z", "q"},  {"plain", "p"},  {"sub/s", "s"}};
  for (const auto& [name, text] : files) WriteFile(Root / "f" / name, text);
  const auto sum = [&](const std::string& name) { return Md5sum(Root / "f" / name); };
  const auto line = [](const std::string& name, const std::string& digest) {
    return name + std::string(46 - name.size(), ' ') + " " + digest;
  };
  const std::string head = "Hulmer HSUM R2026.1215\r\n\r\nFilename" + std::string(38, ' ') +
                           " MD5 sum\r\n" + std::string(79, '-') + "\r\n";
  const std::string folder = "[" + (Root / "f").string() + "/]\r\n";
  // Two files whose names gave the same field and that had the same bytes; one
  // of them is gone.
  WriteFile(Root / "g" / cut1, "one");
  const std::string gone = "[" + (Root / "g").string() + "/]\r\n";
  // The same, both there: each file pairs with one line only.
  WriteFile(Root / "h" / cut1, "one");
  WriteFile(Root / "h" / cut2, "one");
  const std::string both = "[" + (Root / "h").string() + "/]\r\n";
  WriteFile(Root / "b\\s" / "x", "p");
  // Two folders whose names begin alike: -root: takes the place of whole
  // folder names only.
  WriteFile(Root / "r/abc/x", "x");
  WriteFile(Root / "r/abd/y", "y");
  const std::string other = "[/elsewhere/data/]\r\n";
  const std::string otherSub = "[/elsewhere/data/sub/]\r\n";
  fs::create_directories(Root / "empty");
  const std::string empty = "[" + (Root / "empty").string() + "/]\r\n";
  const std::string windows = "[C:\\data\\]\r\n";
  const std::string windowsSub = "[C:\\data\\sub\\]\r\n";

  struct TCase {
    std::string Name;
    std::string Lines;
    std::string Switches;
    std::string Counts;  // OK, FAILED, missing, unreadable, ambiguous
    int ExitCode;
  } cases[] = {
      {"a cut pair, both OK",
       folder + line(field, sum(cut1)) + "\r\n" + line(field, sum(cut2)) + "\r\n", "",
       "2 - OK 2, failed 0, missing 0, unreadable 0, ambiguous 0", 0},
      {"one of a cut pair changed",
       folder + line(field, sum(cut1)) + "\r\n" + line(field, sum("plain")) + "\r\n", "",
       "2 - OK 1, failed 0, missing 0, unreadable 0, ambiguous 1", 1},
      {"an identical pair, one of them gone",
       gone + line(field, sum(cut1)) + "\r\n" + line(field, sum(cut1)) + "\r\n", "",
       "2 - OK 1, failed 0, missing 1, unreadable 0, ambiguous 0", 1},
      {"an identical pair, both there",
       both + line(field, sum(cut1)) + "\r\n" + line(field, sum(cut1)) + "\r\n", "",
       "2 - OK 2, failed 0, missing 0, unreadable 0, ambiguous 0", 0},
      {"folders that begin alike, moved with -root:",
       "[/old/abc/]\r\n" + line("x", Md5sum(Root / "r/abc/x")) + "\r\n[/old/abd/]\r\n" +
           line("y", Md5sum(Root / "r/abd/y")) + "\r\n",
       "-root:r", "2 - OK 2, failed 0, missing 0, unreadable 0, ambiguous 0", 0},
      {"trail and trail-blank",
       folder + line("trail", sum("trail ")) + "\r\n" + line("trail", sum("trail")) + "\r\n", "",
       "2 - OK 2, failed 0, missing 0, unreadable 0, ambiguous 0", 0},
      {"a control character and a real question mark",
       folder + line("c?z", sum("c\x01z")) + "\r\n" + line("c?z", sum("c?z")) + "\r\n", "",
       "2 - OK 2, failed 0, missing 0, unreadable 0, ambiguous 0", 0},
      {"one line, one file, another sum", folder + line("plain", sum("trail")) + "\r\n", "",
       "1 - OK 0, FAILED 1, missing 0, unreadable 0, ambiguous 0", 1},
      {"a repeated folder line",
       folder + line("plain", sum("plain")) + "\r\n" + "[" + (Root / "f/sub").string() + "/]\r\n" +
           line("s", sum("sub/s")) + "\r\n" + folder + line("trail", sum("trail")) + "\r\n",
       "", "3 - OK 3, failed 0, missing 0, unreadable 0, ambiguous 0", 0},
      {"a list of another machine, moved with -root:",
       other + line("plain", sum("plain")) + "\r\n" + otherSub + line("s", sum("sub/s")) + "\r\n",
       "-root:f", "2 - OK 2, failed 0, missing 0, unreadable 0, ambiguous 0", 0},
      {"a Windows list, moved with -root:",
       windows + line("plain", sum("plain")) + "\r\n" + windowsSub + line("s", sum("sub/s")) +
           "\r\n",
       "-root:f", "2 - OK 2, failed 0, missing 0, unreadable 0, ambiguous 0", 0},
      // On POSIX a "\\" is a character of a folder's name, not a delimiter.
      {"a folder with a backslash in its name",
       "[" + (Root / "b\\s").string() + "/]\r\n" + line("x", sum("plain")) + "\r\n", "",
       "1 - OK 1, failed 0, missing 0, unreadable 0, ambiguous 0", 0},
      // cat l.txt l.txt: each line of the second part names the file of
      // the same line of the first.
      {"a list joined with itself",
       folder + line("plain", sum("plain")) + "\r\n" + head + folder + line("plain", sum("plain")) +
           "\r\n",
       "", "2 - OK 2, failed 0, missing 0, unreadable 0, ambiguous 0", 0},
      {"a list joined with itself, the file changed",
       folder + line("plain", sum("trail")) + "\r\n" + head + folder + line("plain", sum("trail")) +
           "\r\n",
       "", "2 - OK 0, FAILED 2, missing 0, unreadable 0, ambiguous 0", 1},
      {"a list joined with itself, the file gone",
       folder + line("nothing", sum("plain")) + "\r\n" + head + folder +
           line("nothing", sum("plain")) + "\r\n",
       "", "2 - OK 0, failed 0, missing 2, unreadable 0, ambiguous 0", 1},
      {"an identical pair joined with itself, one of them gone",
       gone + line(field, sum(cut1)) + "\r\n" + line(field, sum(cut1)) + "\r\n" + head + gone +
           line(field, sum(cut1)) + "\r\n" + line(field, sum(cut1)) + "\r\n",
       "", "4 - OK 2, failed 0, missing 2, unreadable 0, ambiguous 0", 1},
      {"a list joined with one that names the file twice, the other gone",
       gone + line(field, sum(cut1)) + "\r\n" + head + gone + line(field, sum(cut1)) + "\r\n" +
           line(field, sum(cut1)) + "\r\n",
       "", "3 - OK 2, failed 0, missing 1, unreadable 0, ambiguous 0", 1},
      {"a folder that is there and empty",
       empty + line("plain", sum("plain")) + "\r\n" + line(field, sum(cut1)) + "\r\n", "",
       "2 - OK 0, failed 0, missing 2, unreadable 0, ambiguous 0", 1},
      {"a folder that is there and empty, with -missingok",
       empty + line("plain", sum("plain")) + "\r\n", "-missingok",
       "1 - OK 0, failed 0, missing 1, unreadable 0, ambiguous 0", 1},
      {"missing and passed over with -missingok",
       folder + line("plain", sum("plain")) + "\r\n" + line("nothing", sum("plain")) + "\r\n",
       "-missingok", "2 - OK 1, failed 0, missing 1, unreadable 0, ambiguous 0", 0},
  };
  for (const TCase& c : cases) {
    WriteFile(Root / "l.txt", head + c.Lines);
    // Older than the files, so that what fails is no damage.
    fs::last_write_time(Root / "l.txt", fs::file_time_type::clock::now() - std::chrono::hours(1));
    for (const std::string workers : {"1", "3"}) {
      const TRun run = Hsum("-check:l.txt -j:" + workers + " " + c.Switches);
      EXPECT_EQ(Counts(run.Out), "Listed files: " + c.Counts) << c.Name << "\n" << run.Out;
      EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Name;
    }
    // Every listed line has one verdict.
    std::istringstream counts(c.Counts);
    long listed = 0, total = 0, count = 0;
    std::string word;
    counts >> listed;
    while (counts >> word) {
      if (std::istringstream(word) >> count) total += count;
    }
    EXPECT_EQ(total, listed) << c.Name;
  }
}

TEST_F(HsumCheck, QuietLeavesLinesForWhatIsNotOk) {
  WriteFile(Root / "q/good", "good");
  WriteFile(Root / "q/bad", "bad");
  std::system(("cd '" + Root.string() + "/q' && md5sum good bad > q.md5").c_str());
  WriteFile(Root / "q/bad", "worse");
  const TRun run = Hsum("-check:q/q.md5 -q");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out.find("good"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("Reading file: " + (Root / "q/bad").string()), std::string::npos);
  EXPECT_EQ(Verdicts(run.Out), std::vector<std::string>{"FAILED"});
}

TEST_F(HsumCheck, UsageErrorsAndListsThatCannotBeChecked) {
  WriteFile(Root / "a.txt", "a");
  std::system(("cd '" + Root.string() + "' && md5sum a.txt > a.md5").c_str());
  // A usage error is one line that says what is wrong, and nothing else.
  for (const auto& [arguments, error] : std::vector<std::pair<std::string, std::string>>{
           {"-check:a.md5 a.txt", "-check:a.md5 takes no file arguments: a.txt\n"},
           {"-check:", "Invalid switch: -check: (the list's name must follow the colon)\n"},
           {"-check:a.md5 -out:r.txt", "-out:r.txt does not apply to a check\n"},
           {"-check:a.md5 -s", "-s applies to a check only with -new\n"},
           {"a.txt -q", "-q applies only to a check (-check:)\n"},
           {"a.txt -missingok", "-missingok applies only to a check (-check:)\n"},
           {"a.txt -root:x", "-root:x applies only to a check (-check:)\n"}}) {
    const TRun run = Hsum(arguments);
    EXPECT_EQ(run.ExitCode, 1) << arguments;
    EXPECT_EQ(run.Err, error) << arguments;
    EXPECT_EQ(run.Out, "") << arguments;
  }
  EXPECT_FALSE(fs::exists(Root / "r.txt"));

  fs::create_directories(Root / "folder");
  // A socket: a FIFO named as the list would be read.
  std::system(("python3 -c 'import socket; s=socket.socket(socket.AF_UNIX); s.bind(\"" +
               (Root / "sock").string() + "\")'")
                  .c_str());
  WriteFile(Root / "empty", "");
  WriteFile(Root / "binary", std::string("MD5 (a) = \0", 11));
  for (const std::string list : {"folder", "sock", "empty", "binary", "nothing"}) {
    const TRun run = Hsum("-check:" + list);
    EXPECT_EQ(run.ExitCode, 1) << list;
    EXPECT_EQ(run.Err.rfind("Cannot check list \"", 0), 0u) << list << run.Err;
  }
}

// PowerShell writes UTF-16 lists; a name at the very end whose last character
// takes a surrogate pair names its file, with or without a last line end.
TEST_F(HsumCheck, Utf16ListsWhoseLastNameEndsInASurrogatePair) {
  const std::string name = "x\xF0\x9F\x98\x80";  // U+1F600 in UTF-8
  WriteFile(Root / "u" / name, "smile");
  WriteFile(Root / "u/a", "a");
  const std::string ascii = Md5sum(Root / "u/a") + "  a\r\n" + Md5sum(Root / "u" / name) + "  x";
  const std::u16string lines = std::u16string(ascii.begin(), ascii.end()) + u"\U0001F600";
  for (const bool littleEndian : {true, false}) {
    for (const std::u16string end : {u"", u"\r\n"}) {
      std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
      for (const char16_t unit : lines + end) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
      }
      WriteFile(Root / "u/l.md5", bytes);
      const TRun run = Hsum("-check:u/l.md5 -format:md5sum");
      EXPECT_EQ(run.Out, "a: OK\n" + name + ": OK\n") << littleEndian << " " << end.size();
      EXPECT_EQ(run.ExitCode, 0);
    }
  }
}

TEST_F(HsumCheck, HostileListsEndWithAClearMessage) {
  WriteFile(Root / "h/file", "f");
  fs::create_directories(Root / "h/folder");
  std::system(("mkfifo '" + (Root / "h/fifo").string() + "'").c_str());
  WriteFile(Root / "h/esc\x1b[2J", "e");
  const std::string sum = Md5sum(Root / "h/file");
  WriteFile(Root / "h/l.md5", sum + "  fifo\n" + sum + "  folder\n" + sum + "  file\n" +
                                  Md5sum(Root / "h/esc\x1b[2J") + "  esc\x1b[2J\n" +
                                  "not a sum line\n" + std::string(40000, 'x') + "\n");
  const TRun run = Hsum("-check:h/l.md5");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(Verdicts(run.Out), (std::vector<std::string>{"UNREADABLE", "UNREADABLE", "OK", "OK"}))
      << run.Out;
  EXPECT_EQ(run.Out.find('\x1b'), std::string::npos);
  // The rejected lines, then the reason of each file that did not open.
  const std::string h = (Root / "h").string();
  EXPECT_EQ(Lines(run.Err), (std::vector<std::string>{
                                "List line 5: not an MD5 sum line",
                                "List line 6: line longer than 32 KiB, skipped",
                                "hsum: " + h + "/fifo: Not a regular file",
                                "hsum: " + h + "/folder: Is a directory",
                            }))
      << run.Err;
  // The summary says so too, for whoever does not read the error stream.
  EXPECT_EQ(Counts(run.Out),
            "Listed files: 4 - OK 2, failed 0, missing 0, unreadable 2, ambiguous 0, "
            "rejected lines 2");

  // Many lines that all name one cut name: one file answers one of them.
  const std::string name = std::string(50, 'n');
  WriteFile(Root / "c" / name, "n");
  std::string list = "Hulmer HSUM R2026.1215\r\n\r\nFilename" + std::string(38, ' ') +
                     " MD5 sum\r\n" + std::string(79, '-') + "\r\n[" + (Root / "c").string() +
                     "/]\r\n";
  const std::string line = std::string(43, 'n') + "... " + Md5sum(Root / "c" / name) + "\r\n";
  for (int i = 0; i < 200000; ++i) list += line;
  WriteFile(Root / "many.txt", list);
  const TRun many = Hsum("-check:many.txt -missingok");
  EXPECT_EQ(many.ExitCode, 0);
  EXPECT_EQ(Counts(many.Out),
            "Listed files: 200000 - OK 1, failed 0, missing 199999, unreadable 0, ambiguous 0");
}

// With -format:md5sum a check prints what md5sum -c prints: the same lines on
// the standard output, the same on the error stream and the same exit code,
// with one worker or several.
TEST_F(HsumCheck, Md5sumFormatPrintsWhatMd5sumCheckPrints) {
  const fs::path c = Root / "c";
  const std::vector<std::string> names = {
      "a", "b", "back\\slash", "new\nline", "both\\and\nline", "cr\rname"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    WriteFile(c / names[i], RandomBytes(300 + i * 5000, static_cast<unsigned>(i + 40)));
  }
  WriteFile(c / "locked", "locked");
  fs::create_directory(c / "folder");
  std::system(("cd '" + c.string() +
               "' && md5sum a b 'back\\slash' 'new\nline' 'both\\and\nline' 'cr\rname' >all.md5")
                  .c_str());
  const std::string all = ReadFile(c / "all.md5");
  const std::string a = Md5sum(c / "a"), locked = Md5sum(c / "locked"), zero(32, '0');
  fs::permissions(c / "locked", fs::perms::none);
  // Permissions do not bind root: both run as nobody then.
  const bool asRoot = std::system("test \"$(id -u)\" = 0") == 0;
  const std::string nobody = asRoot ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  const std::string mixed = a + "  a\n" + zero + "  b\n" + a + "  gone\nnot a sum line\n" + a +
                            "  folder\n" + locked + "  locked\n\\" + zero + "  new\\nline\n";

  struct TCase {
    std::string Name;
    std::string List;
    std::string Switches;
    std::string Md5sumSwitches;
    int ExitCode;  // md5sum's, to show that the case is what its name says
  } cases[] = {
      {"all OK, names with a backslash, a line feed, a carriage return", all, "", "", 0},
      {"one FAILED", a + "  a\n" + zero + "  b\n", "", "", 1},
      {"a missing file, twice", a + "  gone\n" + a + "  a\n" + a + "  gone\n", "", "", 1},
      {"an unreadable file, twice, and a folder",
       locked + "  locked\n" + a + "  folder\n" + a + "  a\n" + locked + "  locked\n", "", "", 1},
      {"an improperly formatted line only warns", a + "  a\nnot a sum line\n", "", "", 0},
      {"no properly formatted line", "not a sum line\n# comment\n\nMD5 (x) = 12\n", "", "", 1},
      {"a name twice, FAILED once", a + "  a\n" + zero + "  a\n" + a + "  a\n", "", "", 1},
      {"md5sum --tag lines", "MD5 (a) = " + a + "\nMD5 (b) = " + zero + "\n", "", "", 1},
      {"all of it", mixed, "", "", 1},
      {"-q", mixed, "-q", "--quiet", 1},
      {"-q, all OK", all, "-q", "--quiet", 0},
      {"-status", mixed, "-status", "--status", 1},
      {"-status, all OK", all, "-status", "--status", 0},
      {"-status, no properly formatted line", "not a sum line\n", "-status", "--status", 1},
      {"-missingok", mixed, "-missingok", "--ignore-missing", 1},
      {"-missingok, a missing file and an OK one", a + "  gone\n" + a + "  a\n", "-missingok",
       "--ignore-missing", 0},
      {"-missingok, nothing verified", a + "  gone\n" + zero + "  a\n", "-missingok",
       "--ignore-missing", 1},
      {"-missingok -status, nothing verified", a + "  gone\n", "-missingok -status",
       "--ignore-missing --status", 1},
  };
  for (const TCase& t : cases) {
    WriteFile(c / "l.md5", t.List);
    // Older than the files: what fails changed after it, no damage that
    // md5sum would not tell.
    fs::last_write_time(c / "l.md5", fs::file_time_type::clock::now() - std::chrono::hours(1));
    const TRun expected = Md5sumCheck(Root, c, t.Md5sumSwitches + " l.md5", nobody);
    ASSERT_EQ(expected.ExitCode, t.ExitCode) << t.Name << "\n" << expected.Out << expected.Err;
    for (const std::string workers : {"-j:1", ""}) {
      const TRun run = Hsum("-check:l.md5 -format:md5sum " + t.Switches + " " + workers,
                            "/dev/null", nobody + " env -C '" + c.string() + "'");
      EXPECT_EQ(run.Out, expected.Out) << t.Name << " " << workers;
      EXPECT_EQ(run.Err, expected.Err) << t.Name << " " << workers;
      EXPECT_EQ(run.ExitCode, expected.ExitCode) << t.Name << " " << workers;
    }
  }
  fs::permissions(c / "locked", fs::perms::owner_all);
}

// An hsum list names no file as md5sum does: md5sum's lines give each file
// its full path, which md5sum -c prints for a list of the same files by
// their full paths.
TEST_F(HsumCheck, HsumListInMd5sumFormatNamesFilesByTheirFullPaths) {
  const std::vector<std::string> names = {"t/a", "t/b", "t/sub/c", "t/sub/new\nline"};
  std::string paths;
  for (std::size_t i = 0; i < names.size(); ++i) {
    WriteFile(Root / names[i], RandomBytes(700 + i, static_cast<unsigned>(i + 7)));
    paths += " '" + (Root / names[i]).string() + "'";
  }
  ASSERT_EQ(Hsum("t -s -out:l.txt").ExitCode, 0);
  std::system(("md5sum" + paths + " >'" + (Root / "full.md5").string() + "'").c_str());
  WriteFile(Root / "t/b", "changed");
  fs::remove(Root / "t/a");
  const TRun expected = Md5sumCheck(Root, Root, "full.md5");
  ASSERT_EQ(Lines(expected.Out).size(), 4u) << expected.Out;
  for (const std::string workers : {"1", "3"}) {
    const TRun run = Hsum("-check:l.txt -format:md5sum -j:" + workers);
    EXPECT_EQ(run.Out, expected.Out);
    EXPECT_EQ(run.Err, expected.Err);
    EXPECT_EQ(run.ExitCode, expected.ExitCode);
  }
}

// The files of a listed folder that is still there but empty are missing,
// as they are in a folder that holds other files, and md5sum -c says of them
// what it says of any missing file.
TEST_F(HsumCheck, FilesOfAFolderThatIsNowEmptyAreMissing) {
  // The same files by their full paths in an md5sum list of the same name, in
  // a folder of its own, for md5sum -c to say what it says of them.
  std::string peer;
  for (const std::string folder : {"e", "m"}) {
    for (const std::string name : {"a", "b"}) {
      WriteFile(Root / folder / name, name);
      if (folder == "e")
        peer += Md5sum(Root / folder / name) + "  " + (Root / folder / name).string() + "\n";
    }
    ASSERT_EQ(Hsum(folder + " -out:" + folder + ".lst").ExitCode, 0);
    fs::remove(Root / folder / "a");
    fs::remove(Root / folder / "b");
  }
  WriteFile(Root / "m/other", "o");
  WriteFile(Root / "peer/e.lst", peer);
  // m and e are names of one length, so the paths are fitted alike.
  const auto asFolderE = [](std::string text) {
    for (const std::string from : {"/m/", "m.lst"}) {
      std::string to = from;
      to[from.find('m')] = 'e';
      for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to);
    }
    return text;
  };
  for (const std::string switches : {"", "-missingok", "-q"}) {
    for (const std::string workers : {"1", "3"}) {
      const std::string arguments = " -j:" + workers + " " + switches;
      const TRun empty = Hsum("-check:e.lst" + arguments);
      const TRun other = Hsum("-check:m.lst" + arguments);
      EXPECT_EQ(Verdicts(empty.Out),
                (std::vector<std::string>(switches == "-missingok" ? 0 : 2, "MISSING")))
          << switches << "\n"
          << empty.Out;
      EXPECT_EQ(Counts(empty.Out),
                "Listed files: 2 - OK 0, failed 0, missing 2, unreadable 0, ambiguous 0");
      EXPECT_EQ(empty.Out, asFolderE(other.Out)) << switches;
      EXPECT_EQ(empty.Err, "");
      EXPECT_EQ(empty.ExitCode, 1);
      EXPECT_EQ(other.ExitCode, 1);

      const std::string md5sumSwitches = switches == "-missingok" ? "--ignore-missing"
                                         : switches == "-q"       ? "--quiet"
                                                                  : "";
      const TRun expected = Md5sumCheck(Root, Root / "peer", md5sumSwitches + " e.lst");
      const TRun md5 = Hsum("-check:e.lst -format:md5sum" + arguments);
      EXPECT_EQ(md5.Out, expected.Out) << switches;
      EXPECT_EQ(md5.Err, expected.Err) << switches;
      EXPECT_EQ(md5.ExitCode, expected.ExitCode) << switches;
    }
  }
}

// On a terminal the standard output still holds the verdict lines alone,
// control characters shown as "?".
TEST_F(HsumCheck, Md5sumFormatOnATerminalPrintsTheVerdictsAlone) {
  WriteFile(Root / "a", "a");
  WriteFile(Root / "cr\rname", "c");
  std::system(("cd '" + Root.string() + "' && md5sum a 'cr\rname' >l.md5").c_str());
  const TRun run = HsumOnTerminal("-check:l.md5 -format:md5sum -j:1");
  EXPECT_EQ(run.ExitCode, 0);
  std::vector<std::string> shown;
  for (const std::string& line : Lines(run.Out)) shown.push_back(Shown(line));
  EXPECT_EQ(shown, (std::vector<std::string>{"a: OK", "cr?name: OK"})) << run.Out;
}

// A single line of 256 MiB is skipped without being held: the memory of the
// check stays far below it.
TEST_F(HsumCheck, OverlongLineIsSkippedInBoundedMemory) {
  {
    std::ofstream out(Root / "long.md5", std::ios::binary);
    const std::string block(1 << 20, 'a');
    for (int i = 0; i < 256; ++i) out << block;
    out << "\n";
  }
  const TRun run = Hsum("-check:long.md5", "/dev/null", "/usr/bin/time -f %M -o rss.txt");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err.rfind("List line 1: ", 0), 0u) << run.Err;
  // Kilobytes; a sanitized build needs more than a plain one, and still far
  // less than the line.
  const std::vector<std::string> rss = Lines(ReadFile(Root / "rss.txt"));
  ASSERT_FALSE(rss.empty());
  EXPECT_LT(std::stol(rss.back()), 100 * 1024);
}

}  // namespace
