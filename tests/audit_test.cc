// audit_test.cc - runs hsum -check: -new, which also finds the files of the
// list's folder that no line names, and the listed files that moved among
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/hsum_run.h"

namespace {

using namespace hsum::testing_support;
using HsumAudit = HsumRun;

// The lines of the output that begin with one of the prefixes, as the
// terminal would finally show them, without the blanks that pad them.
std::vector<std::string> LinesStarting(const std::string& out,
                                       const std::vector<std::string>& prefixes) {
  std::vector<std::string> kept;
  for (const std::string& line : Lines(out)) {
    const std::string shown = Shown(line);
    for (const std::string& prefix : prefixes) {
      if (shown.rfind(prefix, 0) == 0) {
        kept.push_back(shown.substr(0, shown.find_last_not_of(' ') + 1));
        break;
      }
    }
  }
  return kept;
}

// What a check says of the files in hsum's lines, apart from the OK ones.
std::vector<std::string> Findings(const std::string& out) {
  std::vector<std::string> kept;
  for (const std::string& line :
       LinesStarting(out, {"MD5: ", "Moved: ", "New file: ", "Missing file: ", "Listed files: "})) {
    if (line.rfind("MD5: ", 0) != 0 || line.find(" FAILED (line ") != std::string::npos) {
      kept.push_back(line);
    }
  }
  return kept;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A tree of two folders, a list of it, then what a week does to it: one file
// edited, one renamed, one moved to the other folder, one deleted, one renamed
// to a name that an hsum list cuts, and one added. Every file has contents of
// its own, so that each digest names one file.
TEST_F(HsumAudit, FindsEditedMovedNewAndMissingFiles) {
  const std::string longName = "renamed-to-a-name-that-is-longer-than-46-chars.txt";
  ASSERT_GT(longName.size(), 46u);
  struct TListCase {
    std::string Write;  // the run that writes the list, in w/
    std::string List;   // the list, from Root
    int LineOfEdited;
    int LineOfDeleted;
    std::string Listed;  // the listed names of the edited file and the others
  };
  const fs::path w = Root / "w";
  const std::string full = w.string() + "/";
  const std::vector<TListCase> cases = {
      {"'" + full + "' -s -out:l.txt", "w/l.txt", 6, 11, full},
      {"a.txt b.txt c.txt f.txt s -s -out:l.md5 -format:md5sum", "w/l.md5", 1, 5, ""},
  };
  for (const TListCase& c : cases) {
    SCOPED_TRACE(c.List);
    fs::remove_all(w);
    int seed = 0;
    for (const std::string name : {"a.txt", "b.txt", "c.txt", "f.txt", "s/d.txt", "s/e.txt"}) {
      WriteFile(w / name, RandomBytes(3000 + 1000 * seed, static_cast<unsigned>(seed)));
      ++seed;
    }
    ASSERT_EQ(Hsum(c.Write, "/dev/null", "env -C w").ExitCode, 0);
    const std::string listedA = Md5sum(w / "a.txt");
    WriteFile(w / "a.txt", "edited");
    fs::rename(w / "b.txt", w / "b2.txt");
    fs::rename(w / "c.txt", w / "s/c.txt");
    fs::remove(w / "s/d.txt");
    fs::rename(w / "s/e.txt", w / "s" / longName);
    WriteFile(w / "s/added.txt", "added");

    const std::string old = c.Listed;
    const std::string count =
        "Listed files: 6 - OK 1, FAILED 1, missing 1, unreadable 0, ambiguous 0, moved 3, new 1";
    const std::vector<std::string> expected = {
        "MD5: " + Md5sum(w / "a.txt") + " FAILED (line " + std::to_string(c.LineOfEdited) +
            "): " + full + "a.txt, listed " + listedA + ": changed after the list was written",
        "Moved: " + full + "b.txt -> " + full + "b2.txt",
        "Moved: " + full + "c.txt -> " + full + "s/c.txt",
        "Missing file: " + full + "s/d.txt (line " + std::to_string(c.LineOfDeleted) + ")",
        "Moved: " + full + "s/e.txt -> " + (w / "s" / longName).string(),
        "New file: " + full + "s/added.txt",
        count};
    // The new files are hashed for the missing lines, and the sums shown are
    // md5sum's.
    std::vector<std::string> sums = {Md5sum(w / "a.txt"), Md5sum(w / "f.txt")};
    for (const std::string name : {"b2.txt", "s/c.txt", "s/added.txt"}) {
      sums.push_back(Md5sum(w / name));
    }
    sums.push_back(Md5sum(w / "s" / longName));

    // md5sum's lines name the new files as an md5sum list would.
    const std::string renamed = c.Listed.empty() ? "" : full;
    const std::vector<std::string> md5sumLines = {
        old + "a.txt: FAILED",
        old + "f.txt: OK",
        old + "b.txt: MOVED " + renamed + "b2.txt",
        old + "c.txt: MOVED " + renamed + "s/c.txt",
        old + "s/d.txt: FAILED open or read",
        old + "s/e.txt: MOVED " + renamed + "s/" + longName,
        renamed + "s/added.txt: NEW"};
    const std::string md5sumErr = "hsum: " + old +
                                  "s/d.txt: No such file or directory\n"
                                  "hsum: WARNING: 1 listed file could not be read\n"
                                  "hsum: WARNING: 1 computed checksum did NOT match\n"
                                  "hsum: WARNING: 3 listed files were moved\n"
                                  "hsum: WARNING: 1 file is not listed\n";

    for (const std::string workers : {" -j:1", ""}) {
      const TRun run = Hsum("-check:" + c.List + " -new -s" + workers);
      EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
      EXPECT_EQ(Findings(run.Out), expected) << run.Out;
      EXPECT_EQ(Sorted(SumsIn(run.Out)), Sorted(sums)) << run.Out;
      EXPECT_EQ(run.Err, "");

      const TRun md5 = Hsum("-check:" + c.List + " -new -s -format:md5sum" + workers);
      EXPECT_EQ(md5.ExitCode, 1);
      EXPECT_EQ(Lines(md5.Out), md5sumLines);
      EXPECT_EQ(md5.Err, md5sumErr);
    }
  }
}

// A missing line is moved only where one new file alone has its digest and no
// other missing line has it; a search enters sub-folders as a run with the
// same switches does.
TEST_F(HsumAudit, MovesOnlyWhereTheDigestNamesOneFile) {
  struct TCase {
    std::string Name;
    std::vector<std::string> Listed;  // name=contents, before the list is written
    std::vector<std::string> Gone;
    std::vector<std::string> Added;  // name=contents
    std::string Switches;
    std::string Counts;
  };
  const std::vector<TCase> cases = {
      {"two new files with the missing file's digest",
       {"x.txt=X", "k.txt=K"},
       {"x.txt"},
       {"y1.txt=X", "y2.txt=X"},
       "",
       "OK 1, failed 0, missing 1, unreadable 0, ambiguous 0, moved 0, new 2"},
      {"two missing lines with the new file's digest",
       {"x1.txt=X", "x2.txt=X", "k.txt=K"},
       {"x1.txt", "x2.txt"},
       {"y.txt=X"},
       "",
       "OK 1, failed 0, missing 2, unreadable 0, ambiguous 0, moved 0, new 1"},
      {"a sub-folder's file, without -s",
       {"x.txt=X", "k.txt=K"},
       {"x.txt"},
       {"s/x.txt=X", ".h/n.txt=N"},
       "",
       "OK 1, failed 0, missing 1, unreadable 0, ambiguous 0, moved 0, new 0"},
      {"a sub-folder's file, with -s",
       {"x.txt=X", "k.txt=K"},
       {"x.txt"},
       {"s/x.txt=X", ".h/n.txt=N"},
       "-s",
       "OK 1, failed 0, missing 0, unreadable 0, ambiguous 0, moved 1, new 0"},
      {"a hidden folder's file, with -s -all",
       {"x.txt=X", "k.txt=K"},
       {"x.txt"},
       {"s/x.txt=X", ".h/n.txt=N"},
       "-s -all",
       "OK 1, failed 0, missing 0, unreadable 0, ambiguous 0, moved 1, new 1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path w = Root / "w";
    fs::remove_all(w);
    const auto write = [&w](const std::string& entry) {
      WriteFile(w / entry.substr(0, entry.find('=')), entry.substr(entry.find('=') + 1));
    };
    for (const std::string& entry : c.Listed) write(entry);
    ASSERT_EQ(Hsum("w -out:w/l.txt").ExitCode, 0);
    for (const std::string& name : c.Gone) fs::remove(w / name);
    for (const std::string& entry : c.Added) write(entry);
    const TRun run = Hsum("-check:w/l.txt -new " + c.Switches);
    EXPECT_EQ(run.ExitCode, 1);
    const std::vector<std::string> counts = LinesStarting(run.Out, {"Listed files: "});
    ASSERT_EQ(counts.size(), 1u) << run.Out;
    EXPECT_EQ(counts[0], "Listed files: " + std::to_string(c.Listed.size()) + " - " + c.Counts);
  }
}

// Nothing changed: the check passes and hashes every file once; the list in
// the tree is never new, also where the list is given through a linked folder.
// md5sum's "./" names name the files that the search finds.
TEST_F(HsumAudit, UnchangedTreeChecksOut) {
  WriteFile(Root / "w/a.txt", "a");
  WriteFile(Root / "w/s/b.txt", "b");
  WriteFile(Root / "w/s/c.txt", "c");
  ASSERT_EQ(Hsum("w -s -out:w/l.txt").ExitCode, 0);
  ASSERT_EQ(std::system(
                ("cd '" + (Root / "w").string() + "' && md5sum ./a.txt ./s/b.txt ./s/c.txt >l.md5")
                    .c_str()),
            0);
  fs::create_directory_symlink("w", Root / "lnk");
  const std::string count =
      "Listed files: 3 - OK 3, failed 0, missing 0, unreadable 0, ambiguous 0, moved 0, new 0";
  for (const std::string list : {"w/l.txt", "lnk/l.md5 -root:w", "w/l.md5 -j:1"}) {
    SCOPED_TRACE(list);
    // Each list is new to the other's check: it stays away meanwhile.
    const std::string other = list.find("txt") != std::string::npos ? "l.md5" : "l.txt";
    fs::rename(Root / "w" / other, Root / other);
    const TRun run = Hsum("-check:" + list + " -new -s");
    fs::rename(Root / other, Root / "w" / other);
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_EQ(LinesStarting(run.Out, {"Listed files: "}), std::vector<std::string>{count});
    EXPECT_EQ(LinesStarting(run.Out, {"Reading file: "}).size(), 3u) << run.Out;
    EXPECT_EQ(LinesStarting(run.Out, {"New file: ", "Moved: "}).size(), 0u) << run.Out;
  }
}

// A folder that cannot be searched leaves the audit incomplete: it is named
// and the check fails, though every listed file is there.
TEST_F(HsumAudit, FolderThatCannotBeSearchedFailsTheCheck) {
  WriteFile(Root / "w/a.txt", "a");
  WriteFile(Root / "w/locked/b.txt", "b");
  ASSERT_EQ(Hsum("w -out:w/l.txt").ExitCode, 0);
  fs::permissions(Root, fs::perms::all);
  fs::permissions(Root / "w/locked", fs::perms::none);
  // Permissions do not bind root: run as nobody then.
  const bool asRoot = std::system("test \"$(id -u)\" = 0") == 0;
  const std::string nobody = asRoot ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  const TRun run = Hsum("-check:w/l.txt -new -s", "/dev/null", nobody);
  fs::permissions(Root / "w/locked", fs::perms::all);
  EXPECT_EQ(run.ExitCode, 1) << run.Out;
  EXPECT_EQ(run.Err,
            "Cannot search folder: " + (Root / "w/locked/").string() + " (Permission denied)\n");
  EXPECT_EQ(LinesStarting(run.Out, {"Listed files: "}),
            std::vector<std::string>{"Listed files: 1 - OK 1, failed 0, missing 0, unreadable 0, "
                                     "ambiguous 0, moved 0, new 0"});
}

// A new file that cannot be read is reported as a run reports it and stays
// new, though a missing line has the digest it would have had.
TEST_F(HsumAudit, NewFileThatCannotBeReadStaysNew) {
  if (!CanInjectFaults()) GTEST_SKIP() << "faults are made only in native POSIX builds";
  const fs::path w = Root / "w";
  WriteFile(w / "gone.txt", "same");
  WriteFile(w / "kept.txt", "kept");
  ASSERT_EQ(Hsum("w -out:w/l.md5 -format:md5sum").ExitCode, 0);
  fs::rename(w / "gone.txt", w / "bad.bin");
  struct TCase {
    std::string Fault;
    std::string Line;    // hsum's line of the failure
    std::string Reason;  // md5sum's
  };
  const std::vector<TCase> cases = {
      {"eio@0", "Error reading file: ", "Input/output error"},
      {"emfile", "Error opening file: ", "Too many open files"},
  };
  for (const TCase& c : cases) {
    for (const std::string workers : {"-j:1", "-j:3"}) {
      SCOPED_TRACE(c.Fault + " " + workers);
      const std::string faults = WithFaults("bad.bin", c.Fault);
      const TRun run = Hsum("-check:w/l.md5 -new " + workers, "/dev/null", faults);
      EXPECT_EQ(run.ExitCode, 1);
      EXPECT_EQ(
          LinesStarting(run.Out,
                        {"Error ", "Missing file: ", "Moved: ", "New file: ", "Listed files: "}),
          (std::vector<std::string>{
              c.Line + (w / "bad.bin").string(),
              "Missing file: " + (w / "gone.txt").string() + " (line 1)",
              "New file: " + (w / "bad.bin").string(),
              "Listed files: 2 - OK 1, failed 0, missing 1, unreadable 0, ambiguous 0, "
              "moved 0, new 1"}))
          << run.Out;

      const TRun md5 = Hsum("-check:w/l.md5 -new -format:md5sum " + workers, "/dev/null", faults);
      EXPECT_EQ(md5.ExitCode, 1);
      EXPECT_EQ(md5.Out, "kept.txt: OK\ngone.txt: FAILED open or read\nbad.bin: NEW\n");
      EXPECT_EQ(md5.Err, "hsum: bad.bin: " + c.Reason +
                             "\nhsum: gone.txt: No such file or directory\n"
                             "hsum: WARNING: 1 listed file could not be read\n"
                             "hsum: WARNING: 1 file is not listed\n");
    }
  }
}

// -status, -missingok and -q keep their meaning; moved and new files are
// reported all the same.
TEST_F(HsumAudit, SwitchesOfACheckStillApply) {
  const fs::path w = Root / "w";
  WriteFile(w / "gone.txt", "gone");
  WriteFile(w / "kept.txt", "kept");
  WriteFile(w / "old.txt", "old");
  ASSERT_EQ(
      Hsum("kept.txt gone.txt old.txt -out:l.md5 -format:md5sum", "/dev/null", "env -C w").ExitCode,
      0);
  fs::remove(w / "gone.txt");
  fs::rename(w / "old.txt", w / "new.txt");
  WriteFile(w / "added.txt", "added");
  struct TCase {
    std::string Switches;
    std::vector<std::string> Out;
    std::string Err;
  };
  const std::string moved =
      "Moved: " + (w / "old.txt").string() + " -> " + (w / "new.txt").string();
  const std::string added = "New file: " + (w / "added.txt").string();
  const std::string count =
      "Listed files: 3 - OK 1, failed 0, missing 1, unreadable 0, "
      "ambiguous 0, moved 1, new 1";
  const std::string warnings =
      "hsum: WARNING: 1 listed file was moved\n"
      "hsum: WARNING: 1 file is not listed\n";
  const std::vector<TCase> cases = {
      {"-q", {"Missing file: " + (w / "gone.txt").string() + " (line 1)", moved, added, count}, ""},
      {"-missingok", {moved, added, count}, ""},
      {"-format:md5sum",
       {"kept.txt: OK", "gone.txt: FAILED open or read", "old.txt: MOVED new.txt",
        "added.txt: NEW"},
       "hsum: gone.txt: No such file or directory\n"
       "hsum: WARNING: 1 listed file could not be read\n" +
           warnings},
      {"-format:md5sum -missingok",
       {"kept.txt: OK", "old.txt: MOVED new.txt", "added.txt: NEW"},
       warnings},
      {"-format:md5sum -status", {}, "hsum: gone.txt: No such file or directory\n"},
  };
  // The new files are hashed for the missing line, and shown with their sums
  // and no verdict; -q leaves out the OK line.
  const std::vector<std::string> sums = {"MD5: " + Md5sum(w / "added.txt"),
                                         "MD5: " + Md5sum(w / "new.txt")};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Switches);
    const TRun run = Hsum("-check:w/l.md5 -new " + c.Switches);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, c.Err);
    if (c.Switches.find("md5sum") != std::string::npos) {
      EXPECT_EQ(Lines(run.Out), c.Out);
      continue;
    }
    std::vector<std::string> expected = sums;
    if (c.Switches != "-q")
      expected.insert(expected.begin(), "MD5: " + Md5sum(w / "kept.txt") + " OK");
    expected.insert(expected.end(), c.Out.begin(), c.Out.end());
    EXPECT_EQ(LinesStarting(run.Out,
                            {"Missing file: ", "Moved: ", "New file: ", "Listed files: ", "MD5: "}),
              expected)
        << run.Out;
  }
}

}  // namespace
