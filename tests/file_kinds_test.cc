// file_kinds_test.cc - end-to-end tests of hsum on every kind of file a
// POSIX system has beside the regular one: pseudo-files that report no
// length, FIFOs, devices and sockets in a tree, the list under other names,
// and outputs that are not files. Each runs with one worker and with the
// default workers, and compares with md5sum where md5sum has an answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/hsum_run.h"

namespace {

using namespace hsum::testing_support;

using HsumFileKinds = HsumRun;

const std::string WorkerSwitches[] = {"-j:1", ""};

// A wrapper for HsumRun::Hsum that sends hsum's standard output through a
// pipe, as in "hsum ... | cat", within a time limit.
const std::string ThroughPipe = "timeout -k 5 60 sh -c '\"$0\" \"$@\" | cat'";

// What md5sum prints for the files, with exit code 0 when all went well.
TRun Md5sumOf(const std::string& names) {
  const fs::path out = fs::path(testing::TempDir()) /
                       ("hsum-kinds-md5sum-" + std::to_string(std::random_device()()));
  const int status =
      std::system(("md5sum " + names + " >'" + out.string() + "' 2>/dev/null").c_str());
  const std::string text = ReadFile(out);
  TRun run{text, "", status == 0 ? 0 : 1, text};
  fs::remove(out);
  return run;
}

// procfs and sysfs files report a length of 0 and have data all the same:
// they hash as md5sum hashes them, and one whose read fails is a read error.
TEST_F(HsumFileKinds, PseudoFilesOfLengthZeroHashTheirData) {
  if (!fs::exists("/proc/sys/kernel/ostype")) GTEST_SKIP() << "no procfs";
  // Files whose data stays the same from one reader to the next, under
  // /proc/self too: the value of md5sum's process is that of hsum's. In the
  // run's order.
  const std::string names =
      "/proc/self/oom_adj /proc/sys/kernel/osrelease "
      "/proc/sys/kernel/ostype /proc/version";
  const TRun expected = Md5sumOf(names);
  ASSERT_EQ(expected.ExitCode, 0);
  ASSERT_EQ(Lines(expected.Out).size(), 4u);
  const std::string version = ReadFile("/proc/version");
  const std::string versionSum = Lines(expected.Out)[3].substr(0, 32);
  for (const std::string& workers : WorkerSwitches) {
    SCOPED_TRACE(workers);
    const TRun plain = Hsum("-format:md5sum " + names + " " + workers);
    EXPECT_EQ(plain.ExitCode, 0) << plain.Err;
    EXPECT_EQ(plain.Out, expected.Out);

    // A folder's and a mask's files the same way.
    const TRun found = Hsum("-format:md5sum '/proc/sys/kernel/os*' " + workers);
    EXPECT_EQ(found.Out, Md5sumOf("/proc/sys/kernel/osrelease /proc/sys/kernel/ostype").Out);

    // The total counts the bytes read.
    const TRun shown = Hsum("/proc/version " + workers);
    EXPECT_EQ(shown.ExitCode, 0);
    EXPECT_EQ(SumsIn(shown.Out), std::vector<std::string>{versionSum});
    EXPECT_NE(shown.Out.find("Total Size: " + std::to_string(version.size()) + " B, "),
              std::string::npos)
        << shown.Out;

    // A check tells the data from the empty digest.
    WriteFile(Root / "good.md5", versionSum + "  /proc/version\n");
    WriteFile(Root / "empty.md5", "d41d8cd98f00b204e9800998ecf8427e  /proc/version\n");
    EXPECT_EQ(Hsum("-check:good.md5 -format:md5sum " + workers).Out, "/proc/version: OK\n");
    const TRun failed = Hsum("-check:empty.md5 -format:md5sum " + workers);
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_EQ(failed.Out, "/proc/version: FAILED\n");

    // A read that fails is no end of the data.
    const TRun broken = Hsum("-format:md5sum /proc/self/mem /proc/version " + workers);
    EXPECT_EQ(broken.ExitCode, 1);
    EXPECT_EQ(broken.Err, "hsum: /proc/self/mem: Input/output error\n");
    EXPECT_EQ(broken.Out, versionSum + "  /proc/version\n");
  }
}

// A list write that fails says why: the program's message, then the
// system's reason. A write that writes nothing and tells no error is a
// failure too, not a write to try again for ever.
TEST_F(HsumFileKinds, AFailedListWriteGivesTheSystemsReason) {
  if (!CanInjectFaults()) GTEST_SKIP() << "no fault library";
  WriteFile(Root / "a.txt", "a");
  WriteFile(Root / "b.txt", "b");
  struct TCase {
    std::string Format;
    std::string Fault;
    // The first save fails (hsum's header), or one after a file.
    bool FirstSave;
    std::string Reason;
  };
  const std::vector<TCase> cases = {
      {"hsum", "enospc@10", true, "No space left on device"},
      {"hsum", "nowrite@10", true, "Input/output error"},
      {"md5sum", "enospc@40", false, "No space left on device"},
      {"md5sum", "nowrite@40", false, "Input/output error"},
  };
  for (const std::string& workers : WorkerSwitches) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Format + " " + c.Fault + " " + workers);
      const std::string tally = (Root / ".tally").string();
      const TRun run = Hsum("a.txt b.txt -out:l.txt -format:" + c.Format + " " + workers,
                            "/dev/null", "timeout -k 5 60 " + WithFaults("l.txt", c.Fault, tally));
      EXPECT_EQ(run.ExitCode, 1);
      EXPECT_EQ(run.Err, std::string(c.FirstSave ? "" : "EWriteError: ") + "Stream write error\n" +
                             "hsum: " + (Root / "l.txt").string() + ": " + c.Reason + "\n");
      EXPECT_GT(std::stoi(ReadFile(Root / ".tally")), 0);
    }
  }
}

// An -out: name that stands for anything but a regular file is refused
// before anything is hashed, with the reason: a FIFO would wait for a reader,
// and a device or a pipe cannot hold a list that is rewritten. A regular
// file, a new name and "-" are written as ever.
TEST_F(HsumFileKinds, AListNameThatIsNoRegularFileIsRefused) {
  WriteFile(Root / "a.txt", "a");
  WriteFile(Root / "old.md5", "old lines");
  ASSERT_EQ(std::system(("mkfifo '" + (Root / "fifo").string() + "'").c_str()), 0);
  fs::create_directory(Root / "folder");
  fs::create_symlink(Root / "fifo", Root / "to-fifo");
  const std::string line = Md5sum(Root / "a.txt") + "  a.txt\n";
  struct TCase {
    std::string Out;
    // The full name in the message; empty where the list is written.
    std::string Refused;
    std::string Reason;
  };
  const std::vector<TCase> cases = {
      {"fifo", (Root / "fifo").string(), "Not a regular file"},
      {"to-fifo", (Root / "to-fifo").string(), "Not a regular file"},
      {"/dev/null", "/dev/null", "Not a regular file"},
      {"/dev/stdout", "/dev/stdout", "Not a regular file"},
      {"folder", (Root / "folder").string(), "Is a directory"},
      {"old.md5", "", ""},
      {"new.md5", "", ""},
  };
  for (const std::string& workers : WorkerSwitches) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Out + " " + workers);
      const TRun run =
          Hsum("a.txt -format:md5sum -out:" + c.Out + " " + workers, "/dev/null", ThroughPipe);
      if (c.Refused.empty()) {
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(ReadFile(Root / c.Out), line);
        fs::remove(Root / c.Out);
        continue;
      }
      EXPECT_EQ(run.Err, "Cannot create file \"" + c.Refused + "\". " + c.Reason + "\n");
      EXPECT_EQ(run.Out.find("Reading file: "), std::string::npos) << run.Out;
    }
    const TRun standard = Hsum("a.txt -format:md5sum -out:- " + workers, "/dev/null", ThroughPipe);
    EXPECT_EQ(standard.Out, line);
  }
}

// What a folder, a mask, a names file or a check's list finds that is not a
// regular file is never opened: "Not a regular file", decided from the entry
// itself. A FIFO's waiting writer sees no reader come and go (it would die of
// SIGPIPE), a socket is no "No such device or address", and a device is not
// opened (some do something of their own on an open).
TEST_F(HsumFileKinds, WhatIsNotARegularFileIsNeverOpened) {
  WriteFile(Root / "t/a.txt", "a");
  const std::string fifo = (Root / "t/fifo").string();
  ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
  ASSERT_EQ(std::system(("python3 -c \"import socket; socket.socket(socket.AF_UNIX).bind('" +
                         (Root / "t/sock").string() + "')\"")
                            .c_str()),
            0);
  fs::create_symlink("/dev/zero", Root / "t/zero-link");
  // The writer waits in its open until a reader comes, and then writes.
  const std::string status = (Root / ".writer").string();
  std::system(("(echo data >'" + fifo + "'; echo $? >'" + status + "') &").c_str());
  WriteFile(Root / "names.txt", "t/a.txt\nt/fifo\nt/sock\nt/zero-link\n");
  const std::string sum = Md5sum(Root / "t/a.txt");
  WriteFile(Root / "list.md5", sum + "  t/a.txt\n" + sum + "  t/fifo\n" + sum + "  t/sock\n" + sum +
                                   "  t/zero-link\n");
  const std::string special[] = {"t/fifo", "t/sock", "t/zero-link"};
  std::string notRegular;
  for (const std::string& name : special) notRegular += "hsum: " + name + ": Not a regular file\n";

  struct TCase {
    std::string Arguments;
    std::string Out;
  };
  const std::vector<TCase> cases = {
      {"t -s -format:md5sum", sum + "  t/a.txt\n"},
      {"'t/*' -format:md5sum", sum + "  t/a.txt\n"},
      {"-files:names.txt -format:md5sum", sum + "  t/a.txt\n"},
      {"-check:list.md5 -format:md5sum",
       "t/a.txt: OK\nt/fifo: FAILED open or read\nt/sock: FAILED open or read\n"
       "t/zero-link: FAILED open or read\n"},
  };
  for (const std::string& workers : WorkerSwitches) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Arguments + " " + workers);
      const TRun run = Hsum(c.Arguments + " " + workers, "/dev/null", "timeout -k 5 60");
      EXPECT_EQ(run.ExitCode, 1);
      EXPECT_EQ(run.Out, c.Out);
      EXPECT_EQ(run.Err.substr(0, notRegular.size()), notRegular);
    }
  }
  // Still waiting: nobody opened the FIFO. Read, it delivers what it had.
  EXPECT_FALSE(fs::exists(status));
  EXPECT_EQ(std::system(("timeout 10 cat '" + fifo + "' >/dev/null").c_str()), 0);
  for (int wait = 0; wait < 100 && !fs::exists(status); ++wait) {
    std::system("sleep 0.1");
  }
  EXPECT_EQ(ReadFile(status), "0\n");
}

// A list given by a name of the standard input, or of another descriptor,
// names its files from the current folder, as -check:- and md5sum take them,
// even when the descriptor is a file: never from /dev or /proc/self/fd.
TEST_F(HsumFileKinds, AListByADescriptorsNameIsReadFromTheCurrentFolder) {
  WriteFile(Root / "a.txt", "a");
  WriteFile(Root / "sub/b.txt", "b");
  WriteFile(Root / "base.md5", Md5sum(Root / "a.txt") + "  a.txt\n");
  for (const std::string& workers : WorkerSwitches) {
    for (const std::string list : {"-", "/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
      SCOPED_TRACE(list + " " + workers);
      const TRun run = Hsum("-check:" + list + " -format:md5sum " + workers, "base.md5");
      EXPECT_EQ(run.ExitCode, 0) << run.Err;
      EXPECT_EQ(run.Out, "a.txt: OK\n");
      // -new looks for unlisted files there too.
      const TRun unlisted =
          Hsum("-check:" + list + " -new -s -format:md5sum " + workers, "base.md5");
      EXPECT_NE(unlisted.Out.find("a.txt: OK\n"), std::string::npos) << unlisted.Out;
      EXPECT_NE(unlisted.Out.find("sub/b.txt"), std::string::npos) << unlisted.Out;
      EXPECT_EQ(unlisted.Out.find("/dev/"), std::string::npos) << unlisted.Out;
    }
  }
}

// -update through a symbolic link writes the file that the link names, and
// the link stays, whether the update appends or writes the list anew.
TEST_F(HsumFileKinds, AnUpdateThroughALinkWritesTheFileItNames) {
  for (const std::string& workers : WorkerSwitches) {
    SCOPED_TRACE(workers);
    fs::remove_all(Root / "t");
    fs::remove(Root / "ln.md5");
    fs::remove(Root / "current.md5");
    WriteFile(Root / "t/b.txt", "b");
    WriteFile(Root / "t/c.txt", "c");
    ASSERT_EQ(Hsum("t -format:md5sum -out:ln.md5 " + workers).ExitCode, 0);
    fs::create_symlink("ln.md5", Root / "current.md5");
    const auto line = [this](const std::string& name) {
      return Md5sum(Root / "t" / name) + "  t/" + name + "\n";
    };

    // A file that sorts last is appended.
    WriteFile(Root / "t/d.txt", "d");
    const TRun appended = Hsum("t -format:md5sum -out:current.md5 -update " + workers);
    EXPECT_EQ(appended.ExitCode, 0) << appended.Err;
    EXPECT_TRUE(fs::is_symlink(Root / "current.md5"));
    EXPECT_EQ(ReadFile(Root / "ln.md5"), line("b.txt") + line("c.txt") + line("d.txt"));

    // A file gone and one that sorts first: the list is written anew.
    fs::remove(Root / "t/c.txt");
    WriteFile(Root / "t/a.txt", "a");
    const TRun rewritten = Hsum("t -format:md5sum -out:current.md5 -update " + workers);
    EXPECT_EQ(rewritten.ExitCode, 0) << rewritten.Err;
    EXPECT_TRUE(fs::is_symlink(Root / "current.md5"));
    EXPECT_EQ(fs::read_symlink(Root / "current.md5"), "ln.md5");
    EXPECT_EQ(ReadFile(Root / "ln.md5"), line("a.txt") + line("b.txt") + line("d.txt"));
    EXPECT_FALSE(fs::exists(Root / "ln.md5.hsum-new"));
    EXPECT_FALSE(fs::exists(Root / "current.md5.hsum-new"));
  }
}

// A list deeper than the system's path limit is written anew as at any
// depth: the temporary list takes its name, and none is left behind.
TEST_F(HsumFileKinds, AListDeeperThanThePathLimitIsUpdated) {
  const std::string level(200, 'd');
  const fs::path start = fs::current_path();
  fs::current_path(Root);
  std::string into;
  for (int i = 0; i < 25; ++i) {
    fs::create_directory(level);
    fs::current_path(level);
    into += "cd -P " + level + " && ";
  }
  std::ofstream("far.txt") << "far";
  std::ofstream("gone.txt") << "gone";
  fs::current_path(start);
  WriteFile(Root / "far-copy.txt", "far");
  const std::string farLine = Md5sum(Root / "far-copy.txt") + "  far.txt\n";

  for (const std::string& workers : WorkerSwitches) {
    SCOPED_TRACE(workers);
    const std::string wrapper = into + "env";
    const TRun made =
        Hsum("far.txt gone.txt -format:md5sum -out:l.md5 " + workers, "/dev/null", wrapper);
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    // Moved away for the update, and back for the next round.
    EXPECT_EQ(
        std::system(("cd '" + Root.string() + "' && " + into + "mv gone.txt ../gone.txt").c_str()),
        0);
    const TRun updated =
        Hsum(". -format:md5sum -out:l.md5 -update " + workers, "/dev/null", wrapper);
    EXPECT_EQ(updated.ExitCode, 0) << updated.Err;
    EXPECT_EQ(updated.Err, "");

    fs::current_path(Root);
    for (int i = 0; i < 25; ++i) fs::current_path(level);
    EXPECT_EQ(ReadFile("l.md5"), farLine);
    EXPECT_FALSE(fs::exists("l.md5.hsum-new"));
    fs::rename("../gone.txt", "gone.txt");
    fs::current_path(start);
  }
  // Clean up from the bottom: the whole path is too long to remove at once.
  for (int depth = 24; depth >= 0; --depth) {
    fs::current_path(Root);
    for (int i = 0; i < depth; ++i) fs::current_path(level);
    fs::remove_all(level);
  }
  fs::current_path(start);
}

// The list is never hashed, under any of its names: a hard link and a
// symbolic link to it are the same file, so the list checks out.
TEST_F(HsumFileKinds, TheListIsNeverHashedUnderAnotherName) {
  WriteFile(Root / "d/a.txt", "a");
  WriteFile(Root / "d/b.txt", "b");
  const std::string lines =
      Md5sum(Root / "d/a.txt") + "  a.txt\n" + Md5sum(Root / "d/b.txt") + "  b.txt\n";
  ASSERT_EQ(Hsum("d -format:md5sum -out:d/sums.md5").ExitCode, 0);
  fs::create_hard_link(Root / "d/sums.md5", Root / "d/hard.md5");
  fs::create_symlink("sums.md5", Root / "d/latest.md5");
  for (const std::string& workers : WorkerSwitches) {
    for (const std::string list : {"sums.md5", "hard.md5", "latest.md5"}) {
      SCOPED_TRACE(list + " " + workers);
      const TRun run = Hsum("d -format:md5sum -out:d/" + list + " " + workers);
      EXPECT_EQ(run.ExitCode, 0) << run.Err;
      EXPECT_EQ(ReadFile(Root / "d/sums.md5"), lines);
      EXPECT_EQ(
          std::system(("cd '" + (Root / "d").string() + "' && md5sum -c --quiet " + list).c_str()),
          0);
      // The update keeps what it has, and adds no name of the list.
      const TRun update = Hsum("d -format:md5sum -update -out:d/" + list + " " + workers);
      EXPECT_EQ(update.ExitCode, 0) << update.Err;
      EXPECT_EQ(ReadFile(Root / "d/sums.md5"), lines);
    }
  }
}

}  // namespace
