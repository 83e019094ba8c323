// options.cc - reading the switches and targets of the command line.
#include "cli/options.h"

#include <array>
#include <map>

#include "platform/platform.h"

namespace hsum {
namespace {

// One switch hsum knows: its name, and whether a value follows the name.
struct TSwitchRule {
  std::wstring_view Name;
  bool TakesValue;
};

constexpr std::array<TSwitchRule, 13> SwitchRules = {{
    {L"s", false},
    {L"all", false},
    {L"out:", true},
    {L"j:", true},
    {L"check:", true},
    {L"q", false},
    {L"status", false},
    {L"missingok", false},
    {L"root:", true},
    {L"format:", true},
    {L"files:", true},
    {L"new", false},
    {L"update", false},
}};

const std::wstring SeeHelp = L" (hsum --help lists the switches)";

TQuery QueryOf(const std::wstring& argument) {
  if (argument == L"--version") return qVersion;
  if (argument == L"--help" || argument == L"-h" || argument == L"-?") return qHelp;
  if (platform::IsWindows && (argument == L"/?" || argument == L"/h" || argument == L"/H")) {
    return qHelp;
  }
  return qNone;
}

// The rule the text after a switch prefix stands for: a switch's whole name,
// or a value switch's name with its colon and a value, letter case ignored.
// Nothing shorter or longer: a file's name such as "-summer.jpg", expanded by
// the shell, must never pass for "-s".
const TSwitchRule* RuleOf(const std::wstring& text) {
  for (const TSwitchRule& rule : SwitchRules) {
    const bool matches = rule.TakesValue ? MatchesSwitchName(std::wstring(rule.Name), text)
                                         : platform::SameTextIgnoreCase(rule.Name, text);
    if (matches) return &rule;
  }
  return nullptr;
}

// The number of -j:<n>, nullopt when it is not a number from 1 to
// MostWorkers.
std::optional<int> WorkerCountValue(const std::wstring& text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  int count = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    count = count * 10 + (c - L'0');
  }
  if (count < 1 || count > MostWorkers) return std::nullopt;
  return count;
}

std::optional<TOutputFormat> FormatValue(const std::wstring& text) {
  if (platform::SameTextIgnoreCase(text, L"hsum")) return ofHsum;
  if (platform::SameTextIgnoreCase(text, L"md5sum")) return ofMd5sum;
  if (platform::SameTextIgnoreCase(text, L"bsd")) return ofBsd;
  return std::nullopt;
}

// Stores one switch's value in options. Returns the empty text, or why the
// value cannot be used.
std::wstring ApplySwitch(std::wstring_view name, const std::wstring& value, TOptions& options) {
  const std::wstring needsName = L"a file name must follow the colon";
  if (name == L"s") {
    options.Recursive = true;
  } else if (name == L"all") {
    options.AllFolders = true;
  } else if (name == L"q") {
    options.Quiet = true;
  } else if (name == L"status") {
    options.Status = true;
  } else if (name == L"missingok") {
    options.MissingOk = true;
  } else if (name == L"new") {
    options.NewFiles = true;
  } else if (name == L"update") {
    options.Update = true;
  } else if (name == L"out:") {
    if (value.empty()) return needsName;
    options.OutputList = value;
  } else if (name == L"check:") {
    if (value.empty()) return L"the list's name must follow the colon";
    options.CheckList = value;
  } else if (name == L"root:") {
    // An empty -root: moves nothing.
    if (!value.empty()) options.Root = value;
  } else if (name == L"files:") {
    if (value.empty()) return needsName;
    options.NamesFile = value;
  } else if (name == L"j:") {
    const std::optional<int> count = WorkerCountValue(value);
    if (!count) return L"the number of workers, 1 to " + std::to_wstring(MostWorkers);
    options.Workers = *count;
  } else if (name == L"format:") {
    const std::optional<TOutputFormat> format = FormatValue(value);
    if (!format) return L"hsum, md5sum or bsd";
    options.Format = *format;
    options.FormatGiven = true;
  }
  return L"";
}

// The switches as given, by rule name: what the usage errors quote.
using TGivenSwitches = std::map<std::wstring_view, const std::wstring*>;

// Why the switches cannot go together, or the empty text: a check takes no
// targets and none of a run's switches, and a check's own switches mean
// nothing without one.
std::wstring SwitchesThatDoNotApply(const TOptions& options, const TGivenSwitches& given) {
  const auto quoted = [&given](std::wstring_view name) { return *given.at(name); };
  if (options.CheckList) {
    if (!options.Targets.empty()) {
      return quoted(L"check:") + L" takes no file arguments: " + options.Targets.front();
    }
    for (const std::wstring_view name : {L"out:", L"files:", L"update"}) {
      if (given.count(name) != 0) return quoted(name) + L" does not apply to a check";
    }
    // -s and -all say which files of the list's tree a search for new ones
    // takes.
    for (const std::wstring_view name : {L"s", L"all"}) {
      if (given.count(name) != 0 && !options.NewFiles) {
        return quoted(name) + L" applies to a check only with -new";
      }
    }
    if (options.AllFolders && !options.Recursive) return quoted(L"all") + L" applies only with -s";
    if (options.Format == ofBsd) return quoted(L"format:") + L" does not apply to a check";
    if (options.Status && options.Format != ofMd5sum) {
      return quoted(L"status") + L" applies only to a check with -format:md5sum";
    }
    return L"";
  }
  for (const std::wstring_view name : {L"q", L"status", L"missingok", L"root:", L"new"}) {
    if (given.count(name) != 0) return quoted(name) + L" applies only to a check (-check:)";
  }
  if (options.AllFolders && !options.Recursive) return quoted(L"all") + L" applies only with -s";
  if (options.Update && (options.OutputList.empty() || options.OutputList == StdinName)) {
    return quoted(L"update") + L" applies only with a list file (-out:<list>)";
  }
  if (options.OutputList == StdinName && options.Format == ofHsum) {
    return quoted(L"out:") +
           L" needs -format:md5sum or -format:bsd: an hsum list is "
           L"rewritten in place";
  }
  return L"";
}

}  // namespace

std::wstring ReadOptions(const TArguments& arguments, TOptions& options) {
  // The argument each switch first came with, by name.
  TGivenSwitches given;
  bool switchesEnded = false;
  for (const std::wstring& argument : arguments) {
    if (switchesEnded || argument == StdinName || !IsSwitchArgument(argument)) {
      options.Targets.push_back(argument);
      continue;
    }
    if (argument == L"--") {
      switchesEnded = true;
      continue;
    }
    if (const TQuery query = QueryOf(argument); query != qNone) {
      if (options.Query == qNone) options.Query = query;
      continue;
    }
    const std::wstring text = argument.substr(1);
    const TSwitchRule* rule = RuleOf(text);
    if (rule == nullptr) return L"Unknown switch: " + argument + SeeHelp;
    const std::wstring value = text.substr(rule->Name.size());
    const auto [first, isNew] = given.emplace(rule->Name, &argument);
    if (!isNew && rule->TakesValue) {
      if (first->second->substr(1 + rule->Name.size()) == value) continue;
      return L"Conflicting switches: " + *first->second + L" " + argument + SeeHelp;
    }
    if (const std::wstring why = ApplySwitch(rule->Name, value, options); !why.empty()) {
      return L"Invalid switch: " + argument + L" (" + why + L")";
    }
  }
  if (options.Query != qNone || arguments.empty()) return L"";
  if (std::wstring why = SwitchesThatDoNotApply(options, given); !why.empty()) return why;
  // -out:- is the standard output, where md5sum's lines go without -out:.
  if (options.OutputList == StdinName) options.OutputList.clear();
  // Switches and no target: md5sum's lines are md5sum's habit, the standard
  // input; hsum's own run has nothing to do, which is a mistake worth saying.
  if (options.Targets.empty() && !options.NamesFile && !options.CheckList) {
    if (options.Format == ofHsum) return L"No file, mask or folder given" + SeeHelp;
    options.Targets.emplace_back(StdinName);
  }
  return L"";
}
std::vector<std::wstring> MoreSwitchLines() {
  const std::wstring p(1, platform::SwitchPrefixes.back());
  const std::wstring withCheck = L" - with " + p + L"check:, ";
  return {
      L"  " + p + L"all - with " + p + L"s, also folders whose names begin with a full stop.",
      L"  " + p + L"j:<n> - hash with n worker threads, 1 to 64.",
      L"  " + p + L"format:md5sum|bsd|hsum - sum lines as md5sum (or md5sum --tag) prints them.",
      L"  " + p + L"files:<file> - take the targets from the file (- the standard input).",
      L"  - - hash the standard input.",
      L"  -- - take every argument after it as a file or folder.",
      L"  " + p + L"check:<list> - verify the sums of a list (- the standard input).",
      L"  " + p + L"q" + withCheck + L"files that are OK leave no lines.",
      L"  " + p + L"missingok" + withCheck + L"a missing listed file does not fail the check.",
      L"  " + p + L"root:<folder>" + withCheck + L"the folder that the list's names start from.",
      L"  " + p + L"new" + withCheck + L"also unlisted and moved files (with " + p +
          L"s, the tree's).",
      L"  " + p + L"update - with " + p + L"out:, keep the lines of listed files, hash the rest.",
      L"  " + p + L"status - with " + p + L"check: and " + p +
          L"format:md5sum, no lines on the standard output.",
      L"  --help, -h, -? - this text; --version - the title and version line.",
  };
}

}  // namespace hsum
