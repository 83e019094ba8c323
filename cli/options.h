// options.h - the command line read once: every switch hsum knows (the
// table of cli/switches.h) and the targets, in one record that the rest of
// the program reads.
//
// A switch argument begins with one of the platform's switch prefixes ("-",
// and "/" on Windows) and is one of hsum's switches by its whole name, letter
// case ignored, or a value switch's name, its colon and the value ("-s",
// "-OUT:sums.txt"). Any other argument with a prefix is refused, since on POSIX
// the shell expands masks to names such as "-summer.jpg". "-" alone is the
// standard input, and "--" makes every argument after it a path argument.
#ifndef HSUM_CLI_OPTIONS_H_
#define HSUM_CLI_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "lists/sumlist.h"

namespace hsum {

// The name standard input has as a target and in every output.
inline constexpr std::wstring_view StdinName = L"-";

// What the arguments ask for besides a run.
enum TQuery { qNone, qHelp, qVersion };

struct TOptions {
  TQuery Query = qNone;
  // The path arguments, in order, as given; StdinName for standard input.
  std::vector<std::wstring> Targets;
  // -s: folders with all their sub-folders.
  bool Recursive = false;
  // -all: with -s, every sub-folder that is not a link.
  bool AllFolders = false;
  // -out:<file>: the list file as given; empty for none, and for -out:-,
  // the standard output.
  std::wstring OutputList;
  // -update: with -out:, an existing list keeps the lines of the files it
  // names, and only the files it does not name are hashed.
  bool Update = false;
  // -check:<list>: the list to check instead of a run.
  std::optional<std::wstring> CheckList;
  // -new: a check also reports the files of the list's folder that no line
  // names (with -s and -all, of its tree), and listed files moved among them.
  bool NewFiles = false;
  // -files:<file>: a file (StdinName: standard input) that names targets.
  std::optional<std::wstring> NamesFile;
  // -root:<folder>, -q and -missingok: for a check.
  std::optional<std::wstring> Root;
  bool Quiet = false;
  bool MissingOk = false;
  // -status: a check in md5sum's lines prints nothing on the standard output.
  bool Status = false;
  // -j:<n>: worker threads; 0 when not given.
  int Workers = 0;
  // -format:hsum|md5sum|bsd, and whether it was given.
  TOutputFormat Format = ofHsum;
  bool FormatGiven = false;
  // -x:<mask>, any number of times: the files and folders left out.
  std::vector<std::wstring> Excludes;

  bool operator==(const TOptions&) const = default;
};

// The most that -j: may ask for.
inline constexpr int MostWorkers = 64;

// Reads the arguments into options. Returns the empty text, or the one line
// that says why they cannot be used: a switch hsum does not know, a value it
// cannot take, a switch given twice with different values, a switch that does
// not apply (a run's switch or a target beside -check:, a check's switch
// without it, -s without -new in a check, -update without a list file,
// -out:- for hsum's own list), or switches and no target at all in
// hsum's format. In md5sum's and bsd's formats, switches and no target are
// the standard input, as for md5sum. No argument at all is no error: the
// caller shows the usage text.
std::wstring ReadOptions(const TArguments& arguments, TOptions& options);

// One line for each switch that the usage text does not show.
std::vector<std::wstring> MoreSwitchLines();

}  // namespace hsum

#endif  // HSUM_CLI_OPTIONS_H_
