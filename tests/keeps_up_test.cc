// keeps_up_test.cc - end-to-end tests of a list that keeps up with its tree:
// -update reads again what changed after the list was written and keeps the
// lines of files outside its targets, a check tells damage from edits, and
// -x: leaves files and folders out, with hsum's lists and md5sum's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "tests/hsum_run.h"

namespace {

using namespace hsum::testing_support;

struct TFormat {
  const char* Name;
  const char* Switch;
};
const TFormat Formats[] = {{"hsum", "-format:hsum"}, {"md5sum", "-format:md5sum"}};
const std::string Workers[] = {"-j:1", ""};

class HsumKeepsUp : public HsumRun {
 protected:
  // touch -d: the file's modification time set to now and seconds more (or
  // less); its status-change time becomes now, which no tool can set.
  void Touch(const std::string& name, long seconds) {
    const std::string command = "touch -d @" + std::to_string(std::time(nullptr) + seconds) + " '" +
                                (Root / name).string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // The list dated an hour ahead: later than both times of every file that
  // is not dated further.
  void DateListAhead(const std::string& list) { Touch(list, 3600); }

  static std::string LastLine(const TRun& run) {
    const std::vector<std::string> lines = Lines(run.Out);
    return lines.empty() ? "" : Shown(lines.back());
  }
  std::string CountLine(const std::string& list, const std::string& counts) {
    return "List " + (Root / list).string() + ": " + counts;
  }
  std::string TallyReads() {
    if (!CanInjectFaults()) return "";
    return WithFaults(Root.string(), "") + " HSUM_READ_TALLY='" + (Root / ".read").string() + "'";
  }
  long long BytesRead() { return std::stoll(ReadFile(Root / ".read")); }
  long long SizeOf(const std::string& name) {
    return static_cast<long long>(fs::file_size(Root / name));
  }
  static unsigned long long Inode(const fs::path& path) {
    struct stat status {};
    return ::stat(path.string().c_str(), &status) == 0 ? status.st_ino : 0;
  }
  void MakeFiles(const std::vector<std::string>& names) {
    unsigned seed = 1;
    for (const std::string& name : names) {
      WriteFile(Root / name, RandomBytes(300 + seed * 11, seed));
      ++seed;
    }
  }
};

// An edited file and a touched one are read again, the others not; the
// touched one keeps its line and, when it alone changed in time, the list
// stays as it was, unwritten.
TEST_F(HsumKeepsUp, UpdateReadsAgainWhatChangedAfterTheList) {
  for (const TFormat& format : Formats) {
    for (const std::string& workers : Workers) {
      SCOPED_TRACE(std::string(format.Name) + " " + workers);
      fs::remove_all(Root / "d");
      fs::remove(Root / "sums.txt");
      MakeFiles({"d/a.txt", "d/b.txt", "d/c.txt", "d/sub/e.txt"});
      const std::string run = "d -s -out:sums.txt " + std::string(format.Switch) + " " + workers;
      ASSERT_EQ(Hsum(run).ExitCode, 0);
      DateListAhead("sums.txt");
      WriteFile(Root / "d/b.txt", "edited");
      Touch("d/b.txt", 7200);
      Touch("d/c.txt", 7200);
      const long long listSize = SizeOf("sums.txt");

      const TRun update = Hsum(run + " -update", "/dev/null", TallyReads());
      EXPECT_EQ(update.ExitCode, 0) << update.Out << update.Err;
      EXPECT_EQ(LastLine(update), CountLine("sums.txt", "kept 2, added 0, re-read 2, gone 0"));
      EXPECT_EQ(SumsIn(update.Out),
                (std::vector<std::string>{Md5sum(Root / "d/b.txt"), Md5sum(Root / "d/c.txt")}));
      if (CanInjectFaults()) {
        EXPECT_EQ(BytesRead(), listSize + SizeOf("d/b.txt") + SizeOf("d/c.txt"));
      }
      const TRun check = Hsum("-check:sums.txt");
      EXPECT_EQ(check.ExitCode, 0) << check.Out;
      EXPECT_NE(check.Out.find("Listed files: 4 - OK 4, failed 0,"), std::string::npos);

      // Times in the future are read again; a file whose sum stays leaves
      // the list unwritten.
      DateListAhead("sums.txt");
      Touch("d/b.txt", -60), Touch("d/c.txt", 365 * 24 * 3600);
      const std::string before = ReadFile(Root / "sums.txt");
      const unsigned long long inode = Inode(Root / "sums.txt");
      const TRun touched = Hsum(run + " -update", "/dev/null", TallyReads());
      EXPECT_EQ(LastLine(touched), CountLine("sums.txt", "kept 3, added 0, re-read 1, gone 0"));
      EXPECT_EQ(SumsIn(touched.Out), std::vector<std::string>{Md5sum(Root / "d/c.txt")});
      if (CanInjectFaults()) {
        EXPECT_EQ(BytesRead(), static_cast<long long>(before.size()) + SizeOf("d/c.txt"));
      }
      EXPECT_EQ(ReadFile(Root / "sums.txt"), before);
      EXPECT_EQ(Inode(Root / "sums.txt"), inode);
    }
  }
}

// A file whose content changed while both its times stayed before the
// list's is damaged; one dated after the list was edited. Both fail, with
// exit code 1; md5sum's lines keep md5sum's FAILED and warn of the damage.
TEST_F(HsumKeepsUp, CheckTellsDamageFromEdits) {
  for (const TFormat& format : Formats) {
    for (const std::string& workers : Workers) {
      SCOPED_TRACE(std::string(format.Name) + " " + workers);
      fs::remove_all(Root / "d");
      MakeFiles({"d/a.txt", "d/damaged.txt", "d/edited.txt"});
      ASSERT_EQ(Hsum("d -out:sums.txt " + std::string(format.Switch)).ExitCode, 0);
      const std::string listed = Md5sum(Root / "d/damaged.txt");
      WriteFile(Root / "d/damaged.txt", "bit rot");
      Touch("d/damaged.txt", -3600);
      WriteFile(Root / "d/edited.txt", "a new version");
      Touch("d/edited.txt", 7200);
      DateListAhead("sums.txt");

      const TRun check = Hsum("-check:sums.txt " + workers);
      EXPECT_EQ(check.ExitCode, 1);
      const auto sumLine = [&check](const std::string& sum) {
        for (const std::string& line : Lines(check.Out)) {
          if (Shown(line).rfind("MD5: " + sum + " FAILED (line ", 0) == 0) return Shown(line);
        }
        return std::string();
      };
      // The line names its file and both sums, the note last.
      EXPECT_EQ(sumLine(Md5sum(Root / "d/damaged.txt")),
                "MD5: " + Md5sum(Root / "d/damaged.txt") + " FAILED (line " +
                    std::to_string(std::string(format.Name) == "hsum" ? 7 : 2) +
                    "): " + (Root / "d/damaged.txt").string() + ", listed " + listed +
                    ": content changed but not its time: damaged?")
          << check.Out;
      EXPECT_TRUE(
          sumLine(Md5sum(Root / "d/edited.txt")).ends_with(": changed after the list was written"))
          << check.Out;
      EXPECT_NE(check.Out.find("OK 1, FAILED 2, damaged 1, missing 0"), std::string::npos)
          << check.Out;

      const TRun md5sum = Hsum("-check:sums.txt -format:md5sum " + workers);
      EXPECT_EQ(md5sum.ExitCode, 1);
      EXPECT_NE(md5sum.Out.find("damaged.txt: FAILED\n"), std::string::npos) << md5sum.Out;
      EXPECT_NE(md5sum.Out.find("edited.txt: FAILED\n"), std::string::npos);
      EXPECT_NE(md5sum.Err.find("hsum: WARNING: 2 computed checksums did NOT match\n"
                                "hsum: WARNING: 1 listed file changed in content but not in "
                                "time: damaged?\n"),
                std::string::npos)
          << md5sum.Err;
    }
  }
}

// A list that comes through a pipe has no time: a failed file is FAILED.
TEST_F(HsumKeepsUp, ListThroughAPipeTellsNoDamage) {
  MakeFiles({"a.txt"});
  ASSERT_EQ(Hsum("a.txt -format:md5sum -out:sums.md5").ExitCode, 0);
  WriteFile(Root / "a.txt", "changed");
  Touch("a.txt", -3600);
  const TRun check = Hsum("-check:- -format:md5sum", (Root / "sums.md5").string());
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_EQ(check.Out, "a.txt: FAILED\n");
  EXPECT_EQ(check.Err.find("damaged"), std::string::npos) << check.Err;
}

// -x: leaves out files and folders by name, and with a delimiter by the
// path below the target; a run selects what md5sum of the rest gives.
TEST_F(HsumKeepsUp, ExcludesLeaveOutFilesAndFolders) {
  MakeFiles({"p/.git/config", "p/node_modules/m/i.js", "p/src/a.c", "p/src/gen/b.c", "p/x.tmp",
             "p/keep.txt", "p/sub/src/gen/c.c"});
  const std::string masks = " -x:.git -x:node_modules -x:*.TMP -x:src/gen";
  for (const std::string& workers : Workers) {
    SCOPED_TRACE(workers);
    const TRun run = Hsum("p -s -all -format:md5sum" + masks + " " + workers);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Letter case counts on POSIX: *.TMP leaves x.tmp in.
    EXPECT_EQ(run.Out, Md5sum(Root / "p/keep.txt") + "  p/keep.txt\n" + Md5sum(Root / "p/src/a.c") +
                           "  p/src/a.c\n" + Md5sum(Root / "p/sub/src/gen/c.c") +
                           "  p/sub/src/gen/c.c\n" + Md5sum(Root / "p/x.tmp") + "  p/x.tmp\n");
  }

  // -update drops the lines of what -x: leaves out; -check: -new never
  // reports it new.
  for (const TFormat& format : Formats) {
    SCOPED_TRACE(format.Name);
    fs::remove(Root / "p/sums.txt"), fs::remove(Root / "p/n.tmp"), fs::remove(Root / "p/n.txt");
    ASSERT_EQ(Hsum("p -s -all -out:p/sums.txt " + std::string(format.Switch)).ExitCode, 0);
    DateListAhead("p/sums.txt");
    const TRun update = Hsum("p -s -all -out:p/sums.txt -update -x:*.tmp -x:.git");
    EXPECT_EQ(LastLine(update), CountLine("p/sums.txt", "kept 5, added 0, re-read 0, gone 2"));
    EXPECT_EQ(ReadFile(Root / "p/sums.txt").find("x.tmp"), std::string::npos);
    EXPECT_EQ(ReadFile(Root / "p/sums.txt").find("config"), std::string::npos);
    MakeFiles({"p/n.tmp", "p/n.txt"});
    const TRun audit = Hsum("-check:p/sums.txt -new -s -all -x:*.tmp -x:.git -x:x.*");
    EXPECT_EQ(audit.ExitCode, 1);
    EXPECT_NE(audit.Out.find("New file: " + (Root / "p/n.txt").string()), std::string::npos)
        << audit.Out;
    EXPECT_EQ(audit.Out.find("n.tmp"), std::string::npos);
    EXPECT_NE(
        audit.Out.find("OK 5, failed 0, missing 0, unreadable 0, ambiguous 0, moved 0, new 1"),
        std::string::npos)
        << audit.Out;
  }
}

// An update of one file keeps the lines of the others that are there: only
// the deleted file's line goes, and the list is the one a full run makes.
TEST_F(HsumKeepsUp, UpdateWithANarrowerTargetKeepsTheOtherLines) {
  for (const TFormat& format : Formats) {
    for (const std::string& workers : Workers) {
      SCOPED_TRACE(std::string(format.Name) + " " + workers);
      fs::remove_all(Root / "ph");
      MakeFiles({"ph/a/1.jpg", "ph/a/2.jpg", "ph/b/3.jpg", "ph/b/4.jpg"});
      const std::string out = " -out:ph/sums.txt " + std::string(format.Switch) + " " + workers;
      ASSERT_EQ(Hsum("ph -s" + out).ExitCode, 0);
      DateListAhead("ph/sums.txt");
      fs::remove(Root / "ph/b/4.jpg");
      MakeFiles({"ph/a/5.jpg"});
      const TRun update = Hsum("ph/a/5.jpg -update" + out);
      EXPECT_EQ(update.ExitCode, 0) << update.Err;
      EXPECT_EQ(LastLine(update), CountLine("ph/sums.txt", "kept 3, added 1, re-read 0, gone 1"));
      EXPECT_EQ(SumsIn(update.Out), std::vector<std::string>{Md5sum(Root / "ph/a/5.jpg")});
      const std::string updated = ReadFile(Root / "ph/sums.txt");
      fs::remove(Root / "ph/sums.txt");
      ASSERT_EQ(Hsum("ph -s" + out).ExitCode, 0);
      EXPECT_EQ(updated, ReadFile(Root / "ph/sums.txt"));
    }
  }
}

// 43 characters: longer names that begin with them share one cut name field
// in an hsum list.
const std::string CutStart = "2023-07-15 Family trip to the lake house - ";

// A file replaced by another of the same cut name is never passed by
// -missingok: the line that no file pairs with is ambiguous, as the list
// cannot tell which file it was. md5sum's list, which keeps the names,
// FAILS the replaced file.
TEST_F(HsumKeepsUp, ReplacedFileOfACutNameIsNeverMissing) {
  for (const TFormat& format : Formats) {
    for (const std::string& workers : Workers) {
      SCOPED_TRACE(std::string(format.Name) + " " + workers);
      fs::remove_all(Root / "d");
      MakeFiles({"d/" + CutStart + "photo 001.jpg", "d/" + CutStart + "photo 002.jpg", "d/a.jpg"});
      ASSERT_EQ(Hsum("d -out:sums.txt " + std::string(format.Switch)).ExitCode, 0);
      fs::rename(Root / "d" / (CutStart + "photo 001.jpg"),
                 Root / "d" / (CutStart + "photo 002.jpg"));

      const TRun check = Hsum("-check:sums.txt -missingok " + workers);
      EXPECT_EQ(check.ExitCode, 1) << check.Out;
      if (format.Name == std::string("hsum")) {
        EXPECT_NE(check.Out.find("Ambiguous name: " + (Root / "d" / CutStart).string() + "..."),
                  std::string::npos)
            << check.Out;
        EXPECT_NE(check.Out.find("OK 2, failed 0, missing 0, unreadable 0, ambiguous 1"),
                  std::string::npos)
            << check.Out;
      } else {
        EXPECT_NE(check.Out.find("OK 1, FAILED 1, missing 1, unreadable 0, ambiguous 0"),
                  std::string::npos)
            << check.Out;
      }
      const TRun md5sum = Hsum("-check:sums.txt -missingok -format:md5sum " + workers);
      EXPECT_EQ(md5sum.ExitCode, 1) << md5sum.Out;
      // md5sum's lines of an hsum list: the file there is the one of the
      // other line, and the line that it left is FAILED, not passed.
      EXPECT_NE(md5sum.Out.find(CutStart + (format.Name == std::string("hsum")
                                                ? "...: FAILED\n"
                                                : "photo 002.jpg: FAILED\n")),
                std::string::npos)
          << md5sum.Out;

      // With both files gone, nothing can stand for them: both are missing.
      fs::remove(Root / "d" / (CutStart + "photo 002.jpg"));
      const TRun gone = Hsum("-check:sums.txt -missingok " + workers);
      EXPECT_EQ(gone.ExitCode, 0) << gone.Out;
      EXPECT_NE(gone.Out.find("OK 1, failed 0, missing 2, unreadable 0, ambiguous 0"),
                std::string::npos)
          << gone.Out;
    }
  }
}

// A run or an update that writes an hsum list whose name fields cannot tell
// files apart says so once, with their count and the first such field;
// md5sum's lists keep every name and say nothing.
TEST_F(HsumKeepsUp, ListThatCannotTellFilesApartSaysSo) {
  const auto warnings = [](const TRun& run) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(run.Err)) {
      if (line.find("cannot be told apart") != std::string::npos) found.push_back(line);
    }
    return found;
  };
  for (const TFormat& format : Formats) {
    for (const std::string& workers : Workers) {
      SCOPED_TRACE(std::string(format.Name) + " " + workers);
      const bool hsum = format.Name == std::string("hsum");
      fs::remove_all(Root / "d");
      fs::remove(Root / "sums.txt");
      MakeFiles({"d/" + CutStart + "photo 001.jpg", "d/" + CutStart + "photo 002.jpg",
                 "d/" + CutStart + "photo 003.jpg", "d/a.jpg", "d/e/" + CutStart + "4.jpg"});
      const std::string run = "d -s -out:sums.txt " + std::string(format.Switch) + " " + workers;
      const TRun first = Hsum(run);
      ASSERT_EQ(first.ExitCode, 0) << first.Err;
      const std::vector<std::string> said = warnings(first);
      ASSERT_EQ(said.size(), hsum ? 1u : 0u) << first.Err;
      if (hsum) {
        EXPECT_EQ(said[0].rfind("3 files ", 0), 0u) << said[0];
        EXPECT_NE(said[0].find("\"" + (Root / "d" / CutStart).string() + "...\""),
                  std::string::npos)
            << said[0];
        EXPECT_NE(said[0].find("-format:md5sum keeps every name"), std::string::npos);
      }

      // An update that adds a fourth of the field counts it; one that keeps
      // only plain names says nothing.
      DateListAhead("sums.txt");
      MakeFiles({"d/" + CutStart + "photo 005.jpg"});
      const TRun update = Hsum(run + " -update");
      EXPECT_EQ(update.ExitCode, 0) << update.Err;
      ASSERT_EQ(warnings(update).size(), hsum ? 1u : 0u) << update.Err;
      if (hsum) {
        EXPECT_EQ(warnings(update)[0].rfind("4 files ", 0), 0u) << update.Err;
      }
      const TRun plain = Hsum("d/a.jpg -out:plain.txt " + std::string(format.Switch));
      EXPECT_TRUE(warnings(plain).empty()) << plain.Err;
    }
  }
}

// An update reads an md5sum list's names as a check opens them: through
// the link that "lnk/.." leaves, so that the line of other/f is never taken
// for ./f. The line stays, under the name of the file it leads to.
TEST_F(HsumKeepsUp, UpdateReadsNamesAsTheCheckOpensThem) {
  for (const std::string tag : {"", " --tag"}) {
    for (const std::string& workers : Workers) {
      SCOPED_TRACE(tag + " " + workers);
      fs::remove_all(Root / "t");
      MakeFiles({"t/f", "t/other/f", "t/other/deep/x"});
      fs::create_directory_symlink("other/deep", Root / "t/lnk");
      ASSERT_EQ(std::system(
                    ("cd '" + (Root / "t").string() + "' && md5sum" + tag + " lnk/../f > list.md5")
                        .c_str()),
                0);
      DateListAhead("t/list.md5");
      const std::string format = tag.empty() ? " -format:md5sum" : " -format:bsd";
      const TRun update = Hsum("t/f -out:t/list.md5 -update" + format + " " + workers);
      EXPECT_EQ(update.ExitCode, 0) << update.Err;
      EXPECT_EQ(LastLine(update), CountLine("t/list.md5", "kept 1, added 1, re-read 0, gone 0"));
      EXPECT_EQ(SumsIn(update.Out), std::vector<std::string>{Md5sum(Root / "t/f")});
      const std::string list = ReadFile(Root / "t/list.md5");
      const std::string f = Md5sum(Root / "t/f"), other = Md5sum(Root / "t/other/f");
      EXPECT_EQ(list, tag.empty() ? f + "  f\n" + other + "  other/f\n"
                                  : "MD5 (f) = " + f + "\nMD5 (other/f) = " + other + "\n");
      const TRun check = Hsum("-check:t/list.md5 -format:md5sum " + workers);
      EXPECT_EQ(check.ExitCode, 0) << check.Out;
    }
  }
}

// A killed update leaves the old list, never one of the lines it had come
// to: killed while it reads a changed file again, and after it dropped a
// line and added a file. The next update does it all.
TEST_F(HsumKeepsUp, KilledUpdateLeavesTheOldList) {
  if (!CanInjectFaults()) GTEST_SKIP() << "no fault library on this platform";
  struct TKillCase {
    const char* What;
    std::function<void()> Change;
    const char* KilledAt;
    const char* Counts;
  } cases[] = {
      {"a changed file read again",
       [this] {
         WriteFile(Root / "d/b.txt", "edited");
         Touch("d/b.txt", 7200);
       },
       "b.txt", "kept 2, added 0, re-read 1, gone 0"},
      {"a line dropped and files added",
       [this] {
         fs::remove(Root / "d/c.txt");
         MakeFiles({"d/n.txt", "d/z.txt"});
       },
       "z.txt", "kept 2, added 2, re-read 0, gone 1"},
  };
  for (const TKillCase& c : cases) {
    for (const TFormat& format : Formats) {
      for (const std::string& workers : Workers) {
        SCOPED_TRACE(std::string(c.What) + " " + format.Name + " " + workers);
        fs::remove_all(Root / "d");
        fs::remove(Root / "sums.txt");
        MakeFiles({"d/a.txt", "d/b.txt", "d/c.txt"});
        const std::string run = "d -out:sums.txt " + std::string(format.Switch) + " " + workers;
        ASSERT_EQ(Hsum(run).ExitCode, 0);
        DateListAhead("sums.txt");
        c.Change();
        const std::string before = ReadFile(Root / "sums.txt");
        const TRun killed = Hsum(run + " -update", "/dev/null", WithFaults(c.KilledAt, "kill"));
        EXPECT_EQ(killed.ExitCode, 128 + 9);
        EXPECT_EQ(ReadFile(Root / "sums.txt"), before);
        const TRun resumed = Hsum(run + " -update");
        EXPECT_EQ(LastLine(resumed), CountLine("sums.txt", c.Counts));
        EXPECT_FALSE(fs::exists(Root / "sums.txt.hsum-new"));
        const std::string updated = ReadFile(Root / "sums.txt");
        ASSERT_EQ(Hsum("d -out:fresh.txt " + std::string(format.Switch)).ExitCode, 0);
        EXPECT_EQ(updated, ReadFile(Root / "fresh.txt"));
      }
    }
  }
}

}  // namespace
