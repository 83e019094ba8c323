// hsum_run.h - runs the built hsum in a temporary folder, for end-to-end tests.
#ifndef HSUM_TESTS_HSUM_RUN_H_
#define HSUM_TESTS_HSUM_RUN_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_files.h"

namespace hsum::testing_support {

namespace fs = std::filesystem;

struct TRun {
  // The standard output without the run's time (WithoutRunTime), which
  // depends on the machine; RawOut as hsum wrote it.
  std::string Out;
  std::string Err;
  int ExitCode = -1;
  std::string RawOut;
};

// The length of the time that the last line of a run, a check or an update
// ends with (", time 4.2 s", ", time 3 min 07 s", ", time 2 h 05 min 00 s")
// where it stands at text[at]; 0 where none does. Written out by hand: GCC 12
// warns of std::regex under the sanitizers.
inline std::size_t RunTimeLength(const std::string& text, std::size_t at) {
  std::size_t i = at;
  const auto word = [&](const std::string& expected) {
    if (text.compare(i, expected.size(), expected) != 0) return false;
    i += expected.size();
    return true;
  };
  const auto digits = [&](std::size_t least, std::size_t most) {
    std::size_t count = 0;
    while (i < text.size() && count < most && text[i] >= '0' && text[i] <= '9') ++i, ++count;
    return count >= least;
  };
  if (!word(", time ") || !digits(1, 20)) return 0;
  const std::size_t number = i;
  if (word(".") && digits(1, 1) && word(" s")) return i - at;
  i = number;
  if (word(" min ") && digits(2, 2) && word(" s")) return i - at;
  i = number;
  if (word(" h ") && digits(2, 2) && word(" min ") && digits(2, 2) && word(" s")) return i - at;
  return 0;
}

// The text with every such time taken out.
inline std::string WithoutRunTime(const std::string& text) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t time = RunTimeLength(text, at);
    if (time > 0) {
      at += time;
    } else {
      kept += text[at++];
    }
  }
  return kept;
}

inline std::string RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The line as the terminal would finally show it: what follows its last
// carriage return.
inline std::string Shown(const std::string& line) {
  const std::size_t cut = line.rfind('\r');
  return cut == std::string::npos ? line : line.substr(cut + 1);
}

// Characters, not bytes: UTF-8 continuation bytes do not count.
inline std::size_t Width(const std::string& text) {
  std::size_t width = 0;
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

inline std::vector<std::string> SumsIn(const std::string& output) {
  std::vector<std::string> sums;
  for (const std::string& line : Lines(output)) {
    const std::string shown = Shown(line);
    if (shown.rfind("MD5: ", 0) == 0) sums.push_back(shown.substr(5, 32));
  }
  return sums;
}

// The output as it stays on the screen, without the rate of the total line,
// which depends on timing.
inline std::string ShownWithoutRate(const std::string& out) {
  std::string shown;
  for (const std::string& line : Lines(out)) {
    std::string text = Shown(line);
    if (text.rfind("Total Size: ", 0) == 0) text = text.substr(0, text.find(','));
    shown += text + "\n";
  }
  return shown;
}

// True where the tests can make the system fail (tests/faults.cc, preloaded):
// POSIX builds that run on their own machine.
inline bool CanInjectFaults() {
#ifdef HSUM_FAULTS_LIB
  return true;
#else
  return false;
#endif
}

// The wrapper for HsumRun::Hsum that runs hsum with the faults of
// tests/faults.cc on the descriptors of the paths that contain path ("-": the
// standard input), with HSUM_FAULT=faults, e.g. "eio@131072" or
// "eintr,short"; with tally, that file receives the count of faults made.
// A sanitizer's runtime is told to accept the library before it. Empty
// where CanInjectFaults is false.
inline std::string WithFaults(const std::string& path, const std::string& faults,
                              const std::string& tally = "") {
#ifdef HSUM_FAULTS_LIB
  return "env ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" "
         "LD_PRELOAD='" HSUM_FAULTS_LIB "' HSUM_FAULT_PATH='" +
         path + "' HSUM_FAULT='" + faults + "'" +
         (tally.empty() ? "" : " HSUM_FAULT_TALLY='" + tally + "'");
#else
  (void)path, (void)faults, (void)tally;
  return "";
#endif
}

class HsumRun : public testing::Test {
 protected:
  void SetUp() override {
    Root = fs::path(testing::TempDir()) / ("hsum-e2e-" + std::to_string(std::random_device()()));
    fs::create_directories(Root);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(Root, fs::perms::all, ignored);
    fs::remove_all(Root, ignored);
  }

  // Runs hsum with the arguments (already quoted for the shell) in Root, with
  // the standard input not a terminal. wrapper is a shell command that hsum
  // runs under (it ends with the program to run, which hsum's path follows).
  TRun Hsum(const std::string& arguments, const std::string& stdinFrom = "/dev/null",
            const std::string& wrapper = "") {
    const fs::path out = Root / ".out", err = Root / ".err", rc = Root / ".rc";
    const std::string command = "cd '" + Root.string() + "' && LC_ALL=C " + wrapper + " '" +
                                HSUM_EXE "' " + arguments + " <" + stdinFrom + " >'" +
                                out.string() + "' 2>'" + err.string() + "'; echo $? >'" +
                                rc.string() + "'";
    std::system(command.c_str());
    const std::string written = ReadFile(out);
    TRun run{WithoutRunTime(written), ReadFile(err), std::stoi(ReadFile(rc)), written};
    fs::remove(out), fs::remove(err), fs::remove(rc);
    return run;
  }

  // The same with the standard output on a terminal, where hsum pads its
  // lines and shows its progress and browsing lines; columns wide, or of a
  // width that cannot be told with 0.
  TRun HsumOnTerminal(const std::string& arguments, const std::string& stdinFrom = "/dev/null",
                      int columns = 0) {
    const fs::path script = Root / ".cmd.sh", out = Root / ".out", err = Root / ".err",
                   rc = Root / ".rc";
    WriteFile(script, "cd '" + Root.string() + "' && LC_ALL=C '" HSUM_EXE "' " + arguments + " <" +
                          stdinFrom + " 2>'" + err.string() + "'\n");
    const std::string command = "python3 '" HSUM_SOURCE_DIR "/tests/on_terminal.py' " +
                                (columns > 0 ? "--columns " + std::to_string(columns) + " " : "") +
                                "'sh " + script.string() + "' >'" + out.string() + "'; echo $? >'" +
                                rc.string() + "'";
    std::system(command.c_str());
    const std::string written = ReadFile(out);
    TRun run{WithoutRunTime(written), ReadFile(err), std::stoi(ReadFile(rc)), written};
    fs::remove(script), fs::remove(out), fs::remove(err), fs::remove(rc);
    return run;
  }

  // What a shell command prints on its standard output, run in Root.
  std::string Shell(const std::string& command) {
    const fs::path out = Root / ".shell";
    std::system(
        ("cd '" + Root.string() + "' && LC_ALL=C " + command + " >'" + out.string() + "'").c_str());
    std::string text = ReadFile(out);
    fs::remove(out);
    return text;
  }

  std::string Md5sum(const fs::path& file) {
    const fs::path sum = Root / ".md5";
    std::system(("md5sum < '" + file.string() + "' > '" + sum.string() + "'").c_str());
    const std::string text = ReadFile(sum);
    fs::remove(sum);
    return text.substr(0, 32);
  }

  fs::path Root;
};

}  // namespace hsum::testing_support

#endif  // HSUM_TESTS_HSUM_RUN_H_
