// update_test.cc - end-to-end tests of -update: the lines a list keeps, adds
// and drops, the bytes hsum reads, a list that a killed run left behind, and
// the saves and reads that fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/hsum_run.h"

namespace {

using namespace hsum::testing_support;

class HsumUpdate : public HsumRun {
 protected:
  // The list's lines with their line ends.
  static std::vector<std::string> ListLines(const std::string& text) { return Lines(text); }

  // The last line that the run printed, as shown.
  static std::string LastLine(const TRun& run) {
    const std::vector<std::string> lines = Lines(run.Out);
    return lines.empty() ? "" : Shown(lines.back());
  }

  // The wrapper that tallies the bytes hsum reads from files below Root.
  std::string TallyReads() {
    if (!CanInjectFaults()) return "";
    return WithFaults(Root.string(), "") + " HSUM_READ_TALLY='" + (Root / ".read").string() + "'";
  }
  long long BytesRead() { return std::stoll(ReadFile(Root / ".read")); }

  std::string Path(const std::string& name) { return (Root / name).string(); }

  // The file's identity, which a new file that takes its name does not keep.
  static unsigned long long Inode(const fs::path& path) {
    struct stat status {};
    return ::stat(path.string().c_str(), &status) == 0 ? status.st_ino : 0;
  }

  // The list at sums.txt as -update leaves it, beside a fresh list.
  std::string List() { return ReadFile(Root / "sums.txt"); }

  // Sets the file's modification time to now and the given time more. A
  // status-change time cannot be set: it becomes now, so a list dated an
  // hour ahead is later than both times of every file not dated further.
  static void DateFromNow(const fs::path& path, std::chrono::hours fromNow) {
    fs::last_write_time(path, fs::file_time_type::clock::now() + fromNow);
  }
};

struct TFormat {
  const char* Name;
  const char* Switch;
};
const TFormat Formats[] = {
    {"hsum", "-format:hsum"}, {"md5sum", "-format:md5sum"}, {"bsd", "-format:bsd"}};
const std::string Workers[] = {"-j:1", ""};

// One file edited, one renamed, one moved to the other folder, one added,
// one deleted and one renamed to a name longer than the name column: only
// the renamed, moved, long-named and added files are read, and their lines
// replace those of the files that went.
TEST_F(HsumUpdate, KeepsTheLinesOfUnchangedFilesAndReadsOnlyTheNewOnes) {
  const std::string longName = "a-name-much-longer-than-the-forty-six-columns-of-the-list.txt";
  for (const TFormat& format : Formats) {
    for (const std::string& workers : Workers) {
      SCOPED_TRACE(std::string(format.Name) + " " + workers);
      fs::remove_all(Root / "one"), fs::remove_all(Root / "two");
      const char* names[] = {"one/a.txt",    "one/edit.txt", "one/ren.txt",
                             "one/move.txt", "one/gone.txt", "one/long.txt",
                             "two/c.txt",    "two/d.txt",    "two/e.txt"};
      unsigned seed = 1;
      for (const char* name : names) {
        WriteFile(Root / name, RandomBytes(1000 + seed * 37, seed));
        ++seed;
      }
      ASSERT_EQ(Hsum(std::string("one two -s -out:sums.txt ") + format.Switch).ExitCode, 0);
      DateFromNow(Root / "sums.txt", std::chrono::hours(1));

      WriteFile(Root / "one/edit.txt", "edited");
      DateFromNow(Root / "one/edit.txt", std::chrono::hours(2));
      fs::rename(Root / "one/ren.txt", Root / "one/renamed.txt");
      fs::rename(Root / "one/move.txt", Root / "two/move.txt");
      fs::rename(Root / "one/long.txt", Root / "one" / longName);
      fs::remove(Root / "one/gone.txt");
      WriteFile(Root / "two/added.txt", RandomBytes(777, 99));
      const long long listSize = static_cast<long long>(fs::file_size(Root / "sums.txt"));

      const TRun run =
          Hsum("one two -s -out:sums.txt -update " + workers, "/dev/null", TallyReads());
      EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
      EXPECT_EQ(run.Err, "");
      EXPECT_EQ(LastLine(run), "List " + Path("sums.txt") + ": kept 4, added 4, re-read 1, gone 4");
      // The files read, in the run's order: their sums and nothing else.
      const std::vector<fs::path> read = {Root / "one" / longName, Root / "one/edit.txt",
                                          Root / "one/renamed.txt", Root / "two/added.txt",
                                          Root / "two/move.txt"};
      std::vector<std::string> readSums;
      long long readBytes = 0;
      for (const fs::path& file : read) {
        readSums.push_back(Md5sum(file));
        readBytes += static_cast<long long>(fs::file_size(file));
      }
      EXPECT_EQ(SumsIn(run.Out), readSums);
      if (CanInjectFaults()) {
        EXPECT_EQ(BytesRead(), readBytes + listSize);
      }
      EXPECT_FALSE(fs::exists(Root / "sums.txt.hsum-new"));

      // The edited file's line has its new sum, and the list is a fresh one.
      const TRun check = Hsum("-check:sums.txt");
      EXPECT_EQ(check.ExitCode, 0) << check.Out;
      EXPECT_NE(check.Out.find("Listed files: 9 - OK 9, failed 0, missing 0"), std::string::npos)
          << check.Out;
      ASSERT_EQ(Hsum(std::string("one two -s -out:fresh.txt ") + format.Switch).ExitCode, 0);
      EXPECT_EQ(List(), ReadFile(Root / "fresh.txt"));

      // Once more without a change: nothing is read and the list is not
      // written, also for the name cut to fit hsum's column, which no other
      // file of its folder shares.
      DateFromNow(Root / "one/edit.txt", std::chrono::hours(-1));
      DateFromNow(Root / "sums.txt", std::chrono::hours(1));
      const std::string before = List();
      const unsigned long long inode = Inode(Root / "sums.txt");
      const TRun again = Hsum("one two -s -out:sums.txt -update " + workers);
      EXPECT_EQ(again.ExitCode, 0);
      EXPECT_EQ(LastLine(again),
                "List " + Path("sums.txt") + ": kept 9, added 0, re-read 0, gone 0");
      EXPECT_EQ(SumsIn(again.Out).size(), 0u);
      EXPECT_EQ(List(), before);
      EXPECT_EQ(Inode(Root / "sums.txt"), inode);

      // A second file of the cut name's field: in hsum's list the field
      // stands for both, which are read again; md5sum's lines name each.
      const bool cut = std::string(format.Name) == "hsum";
      WriteFile(Root / "one" / (longName + ".bak"), "another");
      DateFromNow(Root / "sums.txt", std::chrono::hours(1));
      const TRun twin = Hsum("one two -s -out:sums.txt -update " + workers);
      EXPECT_EQ(twin.ExitCode, 0);
      EXPECT_EQ(LastLine(twin), "List " + Path("sums.txt") +
                                    (cut ? ": kept 8, added 2, re-read 0, gone 1"
                                         : ": kept 9, added 1, re-read 0, gone 0"));
      EXPECT_EQ(SumsIn(twin.Out).size(), cut ? 2u : 1u);
    }
  }
}

// A list that a killed run left behind is complete up to its last line, and
// -update finishes it to the bytes of a run that was never interrupted: after
// a killed -out: run, and after a killed update whose added lines stand at
// the end, out of the run's order.
TEST_F(HsumUpdate, ResumesAListThatAKilledRunLeftBehind) {
  if (!CanInjectFaults()) GTEST_SKIP() << "no fault library on this platform";
  for (int i = 0; i < 200; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.bin", i);
    WriteFile(Root / "data" / name, RandomBytes(static_cast<std::size_t>(100 + i), i));
  }
  for (const std::string format : {"-format:hsum", "-format:md5sum"}) {
    for (const std::string workers : {"-j:1", "-j:4"}) {
      SCOPED_TRACE(format + " " + workers);
      const std::string run = "data -out:sums.txt " + format + " " + workers;
      ASSERT_EQ(Hsum("data -out:ref.txt " + format).ExitCode, 0);
      const std::string reference = ReadFile(Root / "ref.txt");

      fs::remove(Root / "sums.txt");
      const TRun killed = Hsum(run, "/dev/null", WithFaults("f100.bin", "kill"));
      EXPECT_EQ(killed.ExitCode, 128 + 9);
      const std::string partial = List();
      EXPECT_LT(partial.size(), reference.size());
      EXPECT_EQ(reference.substr(0, partial.size()), partial);
      EXPECT_EQ(Hsum(run + " -update").ExitCode, 0);
      EXPECT_EQ(List(), reference);

      // A list of the even files; the update adds the odd ones at its end.
      fs::create_directories(Root / "odd");
      for (int i = 1; i < 200; i += 2) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.bin", i);
        fs::rename(Root / "data" / name, Root / "odd" / name);
      }
      fs::remove(Root / "sums.txt");
      ASSERT_EQ(Hsum(run).ExitCode, 0);
      for (const fs::directory_entry& entry : fs::directory_iterator(Root / "odd")) {
        fs::rename(entry.path(), Root / "data" / entry.path().filename());
      }
      const TRun updateKilled = Hsum(run + " -update", "/dev/null", WithFaults("f151.bin", "kill"));
      EXPECT_EQ(updateKilled.ExitCode, 128 + 9);
      // Every line names one file, once: a check finds them all OK.
      const TRun check = Hsum("-check:sums.txt");
      EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
      EXPECT_NE(check.Out.find("ambiguous 0"), std::string::npos);
      EXPECT_NE(List(), reference);
      const TRun resumed = Hsum(run + " -update");
      EXPECT_EQ(resumed.ExitCode, 0);
      EXPECT_EQ(List(), reference);
    }
  }
}

// A list that cannot be read whole, and one with lines that hsum did not
// write, are left as they were; nothing is hashed.
TEST_F(HsumUpdate, ListThatCannotBeReadWholeIsLeftAlone) {
  WriteFile(Root / "d/a.txt", RandomBytes(3000, 1));
  WriteFile(Root / "d/b.txt", RandomBytes(3000, 2));
  struct TCase {
    const char* Format;
    std::string Appended;  // what follows the list's lines
    const char* Faults;    // on the list's reads
    std::string Expected;  // the last line on the standard error stream
  };
  const std::string cannotUpdate = "Cannot update list \"" + Path("sums.txt") + "\": ";
  const TCase cases[] = {
      {"-format:hsum", "", "eio@150",
       "Cannot read list \"" + Path("sums.txt") + "\": Input/output error"},
      {"-format:md5sum", "", "eio@40",
       "Cannot read list \"" + Path("sums.txt") + "\": Input/output error"},
      {"-format:hsum", "a bad line\r\n", "", cannotUpdate + "lines hsum did not write"},
      {"-format:hsum", "\r\n", "", cannotUpdate + "lines hsum did not write"},
      {"-format:md5sum", "# a comment\n", "", cannotUpdate + "lines hsum did not write"},
      {"-format:md5sum", "\n", "", cannotUpdate + "lines hsum did not write"},
      {"-format:bsd", "MD5 (x) = 12\n", "", cannotUpdate + "lines hsum did not write"},
      {"-format:md5sum", std::string("a NUL\0", 6), "",
       "Cannot read list \"" + Path("sums.txt") + "\": not a text list"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::string(test.Format) + " [" + test.Appended + "] " + test.Faults);
    if (*test.Faults != '\0' && !CanInjectFaults()) continue;
    fs::remove(Root / "sums.txt");
    ASSERT_EQ(Hsum(std::string("d -out:sums.txt ") + test.Format).ExitCode, 0);
    WriteFile(Root / "sums.txt", List() + test.Appended);
    const std::string before = List();
    WriteFile(Root / "d/new.txt", "new");
    const std::string wrapper = *test.Faults ? WithFaults("sums.txt", test.Faults) : "";
    const TRun run = Hsum("d -out:sums.txt -update", "/dev/null", wrapper);
    EXPECT_EQ(run.ExitCode, 1);
    const std::vector<std::string> errors = Lines(run.Err);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), test.Expected);
    if (test.Expected.ends_with("did not write")) {
      const std::size_t lineNumber = ListLines(before).size();
      EXPECT_EQ(errors.front().rfind("List line " + std::to_string(lineNumber) + ": ", 0), 0u)
          << run.Err;
    }
    EXPECT_TRUE(SumsIn(run.Out).empty());
    EXPECT_EQ(List(), before);
    EXPECT_FALSE(fs::exists(Root / "sums.txt.hsum-new"));
    fs::remove(Root / "d/new.txt");
  }
}

// Of many lines that hsum did not write, the first 20 are shown, and the
// count of all.
TEST_F(HsumUpdate, ManyForeignLinesShowTheFirstTwentyAndTheirCount) {
  WriteFile(Root / "d/a.txt", "a");
  ASSERT_EQ(Hsum("d -out:sums.md5 -format:md5sum").ExitCode, 0);
  std::string list = ReadFile(Root / "sums.md5");
  for (int i = 0; i < 25; ++i) list += "# note " + std::to_string(i) + "\n";
  WriteFile(Root / "sums.md5", list);
  const TRun run = Hsum("d -out:sums.md5 -update");
  EXPECT_EQ(run.ExitCode, 1);
  const std::vector<std::string> errors = Lines(run.Err);
  ASSERT_EQ(errors.size(), 22u) << run.Err;
  EXPECT_EQ(errors[0], "List line 2: comment line");
  EXPECT_EQ(errors[19], "List line 21: comment line");
  EXPECT_EQ(errors[20], "List lines rejected: 25");
  EXPECT_EQ(errors[21],
            "Cannot update list \"" + Path("sums.md5") + "\": lines hsum did not write");
  EXPECT_EQ(ReadFile(Root / "sums.md5"), list);
}

// A save that fails on a full disk leaves the list before the update, and no
// new list beside it: when the kept lines are written, and when an added line
// is; the next update does the work again.
TEST_F(HsumUpdate, SaveThatFailsLeavesTheListBefore) {
  if (!CanInjectFaults()) GTEST_SKIP() << "no fault library on this platform";
  for (const std::string format : {"-format:hsum", "-format:md5sum"}) {
    SCOPED_TRACE(format);
    fs::remove_all(Root / "d");
    for (const char* name : {"b.txt", "c.txt", "d.txt", "e.txt"}) {
      WriteFile(Root / "d" / name, RandomBytes(500, static_cast<unsigned>(name[0])));
    }
    fs::remove(Root / "sums.txt");
    ASSERT_EQ(Hsum("d -out:sums.txt " + format).ExitCode, 0);
    // Later than e.txt made again below, which is then unchanged.
    DateFromNow(Root / "sums.txt", std::chrono::hours(1));
    const std::string before = List();

    // A deleted file: the kept lines make a new list, which fails.
    fs::remove(Root / "d/e.txt");
    const TRun kept =
        Hsum("d -out:sums.txt -update", "/dev/null", WithFaults(".hsum-new", "enospc@20"));
    EXPECT_EQ(kept.ExitCode, 1);
    EXPECT_EQ(kept.Err, "Stream write error\nhsum: " + (Root / "sums.txt.hsum-new").string() +
                            ": No space left on device\n");
    EXPECT_EQ(List(), before);
    EXPECT_FALSE(fs::exists(Root / "sums.txt.hsum-new"));
    WriteFile(Root / "d/e.txt", RandomBytes(500, 'e'));

    // A file that sorts first is hashed, and its line after the kept ones
    // fails.
    WriteFile(Root / "d/a.txt", "first");
    const TRun last = Hsum("d -out:sums.txt -update", "/dev/null",
                           WithFaults(".hsum-new", "enospc@" + std::to_string(before.size())));
    EXPECT_EQ(last.ExitCode, 1);
    EXPECT_EQ(SumsIn(last.Out), std::vector<std::string>{Md5sum(Root / "d/a.txt")});
    EXPECT_NE(last.Err.find("Stream write error"), std::string::npos) << last.Err;
    EXPECT_EQ(List(), before);
    EXPECT_FALSE(fs::exists(Root / "sums.txt.hsum-new"));
    EXPECT_EQ(Hsum("-check:sums.txt").ExitCode, 0);

    const TRun finished = Hsum("d -out:sums.txt -update");
    EXPECT_EQ(finished.ExitCode, 0);
    EXPECT_EQ(LastLine(finished),
              "List " + Path("sums.txt") + ": kept 4, added 1, re-read 0, gone 0");
    ASSERT_EQ(Hsum("d -out:fresh.txt " + format).ExitCode, 0);
    EXPECT_EQ(List(), ReadFile(Root / "fresh.txt"));
  }
}

// A list line that names no selected file is looked up in the name table
// and found to name none, at every count of files: 16 files once filled a
// table of 16 slots, where such a look-up never ends.
TEST_F(HsumUpdate, ALineOfAFileNotSelectedIsDroppedAtEveryCount) {
  for (const TFormat& format : Formats) {
    for (const int count : {15, 16, 17, 32}) {
      SCOPED_TRACE(std::string(format.Name) + " " + std::to_string(count));
      fs::remove_all(Root / "d");
      fs::remove(Root / "sums.txt");
      for (int i = 0; i < count; ++i) WriteFile(Root / "d" / ("f" + std::to_string(100 + i)), "");
      WriteFile(Root / "d/f110-gone", "gone");
      ASSERT_EQ(Hsum(std::string("d -out:sums.txt ") + format.Switch).ExitCode, 0);
      fs::remove(Root / "d/f110-gone");
      const TRun run = Hsum("d -out:sums.txt -update", "/dev/null", "timeout -k 5 60");
      EXPECT_EQ(run.ExitCode, 0) << "124 or 137: it hangs";
      EXPECT_NE(
          LastLine(run).find(": kept " + std::to_string(count) + ", added 0, re-read 0, gone 1"),
          std::string::npos)
          << LastLine(run);
    }
  }
}

// A file to add that cannot be read is reported as in a run and gets no
// line; a listed file whose line stays is not read at all, so its fault
// never shows.
TEST_F(HsumUpdate, FileThatFailsToReadGetsNoLine) {
  if (!CanInjectFaults()) GTEST_SKIP() << "no fault library on this platform";
  for (const std::string workers : {"-j:1", "-j:4"}) {
    SCOPED_TRACE(workers);
    fs::remove_all(Root / "d");
    fs::remove(Root / "sums.txt");
    WriteFile(Root / "d/bad-listed.bin", RandomBytes(5000, 1));
    WriteFile(Root / "d/good.bin", RandomBytes(5000, 2));
    ASSERT_EQ(Hsum("d -out:sums.txt").ExitCode, 0);
    WriteFile(Root / "d/bad-new.bin", RandomBytes(5000, 3));
    WriteFile(Root / "d/new.bin", RandomBytes(5000, 4));
    const TRun run =
        Hsum("d -out:sums.txt -update " + workers, "/dev/null", WithFaults("/d/bad-", "eio@100"));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Out.find("Error reading file: " + Path("d/bad-new.bin")), std::string::npos)
        << run.Out;
    EXPECT_EQ(run.Out.find("bad-listed.bin"), std::string::npos);
    EXPECT_EQ(SumsIn(run.Out), std::vector<std::string>{Md5sum(Root / "d/new.bin")});
    EXPECT_EQ(LastLine(run), "List " + Path("sums.txt") + ": kept 2, added 1, re-read 0, gone 0");
    EXPECT_EQ(List().find("bad-new.bin"), std::string::npos);
    EXPECT_EQ(Hsum("-check:sums.txt").ExitCode, 0);
  }
}

// Without a list, -update is a run that writes one.
TEST_F(HsumUpdate, MissingListIsCreated) {
  WriteFile(Root / "d/a.txt", "a");
  WriteFile(Root / "d/b.txt", "b");
  for (const TFormat& format : Formats) {
    SCOPED_TRACE(format.Name);
    fs::remove(Root / "sums.txt");
    const TRun run = Hsum(std::string("d -out:sums.txt -update ") + format.Switch);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(SumsIn(run.Out),
              (std::vector<std::string>{Md5sum(Root / "d/a.txt"), Md5sum(Root / "d/b.txt")}));
    EXPECT_EQ(run.Out.find("List "), std::string::npos);
    ASSERT_EQ(Hsum(std::string("d -out:plain.txt ") + format.Switch).ExitCode, 0);
    EXPECT_EQ(List(), ReadFile(Root / "plain.txt"));
  }
}

// The list keeps its format; a -format: that differs is refused.
TEST_F(HsumUpdate, FormatThatDiffersFromTheListsIsRefused) {
  WriteFile(Root / "d/a.txt", "a");
  for (const TFormat& written : Formats) {
    fs::remove(Root / "sums.txt");
    ASSERT_EQ(Hsum(std::string("d -out:sums.txt ") + written.Switch).ExitCode, 0);
    WriteFile(Root / "d/b.txt", "b");
    for (const TFormat& given : Formats) {
      SCOPED_TRACE(std::string(written.Name) + " updated as " + given.Name);
      const std::string before = List();
      const bool same = std::string(written.Name) == given.Name;
      const TRun run = Hsum(std::string("d -out:sums.txt -update ") + given.Switch);
      EXPECT_EQ(run.ExitCode, same ? 0 : 1);
      if (same) continue;
      EXPECT_EQ(run.Err, "Cannot update list \"" + Path("sums.txt") + "\": it is in " +
                             written.Name + " format, not " + given.Name + "\n");
      EXPECT_EQ(List(), before);
    }
    const unsigned long long inode = Inode(Root / "sums.txt");
    const TRun kept = Hsum("d -out:sums.txt -update");
    EXPECT_EQ(kept.ExitCode, 0);
    EXPECT_EQ(Inode(Root / "sums.txt"), inode);
    ASSERT_EQ(Hsum(std::string("d -out:fresh.txt ") + written.Switch).ExitCode, 0);
    EXPECT_EQ(List(), ReadFile(Root / "fresh.txt"));
    fs::remove(Root / "d/b.txt");
  }
}

}  // namespace
