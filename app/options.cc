// options.cc - reading the switches and targets of the command line.
#include "app/options.h"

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

constexpr std::array<TSwitchRule, 10> SwitchRules = {{
    {L"s", false},
    {L"all", false},
    {L"out:", true},
    {L"j:", true},
    {L"check:", true},
    {L"q", false},
    {L"missingok", false},
    {L"root:", true},
    {L"format:", true},
    {L"files:", true},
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

// Stores one switch's value in options; false when the value cannot be used.
bool ApplySwitch(std::wstring_view name, const std::wstring& value, TOptions& options) {
  if (name == L"s") {
    options.Recursive = true;
  } else if (name == L"all") {
    options.AllFolders = true;
  } else if (name == L"q") {
    options.Quiet = true;
  } else if (name == L"missingok") {
    options.MissingOk = true;
  } else if (name == L"out:") {
    options.ListFile = value;
  } else if (name == L"check:") {
    options.CheckList = value;
  } else if (name == L"root:") {
    // An empty -root: moves nothing.
    if (!value.empty()) options.Root = value;
  } else if (name == L"files:") {
    if (value.empty()) return false;
    options.NamesFile = value;
  } else if (name == L"j:") {
    const std::optional<int> count = WorkerCountValue(value);
    if (!count) return false;
    options.Workers = *count;
  } else if (name == L"format:") {
    const std::optional<TOutputFormat> format = FormatValue(value);
    if (!format) return false;
    options.Format = *format;
  }
  return true;
}

}  // namespace

std::wstring ReadOptions(const TArguments& arguments, TOptions& options) {
  // The argument each value switch first came with, by name.
  std::map<std::wstring_view, const std::wstring*> given;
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
    const TSwitchRule* rule = nullptr;
    for (const TSwitchRule& candidate : SwitchRules) {
      if (MatchesSwitchName(std::wstring(candidate.Name), text)) {
        rule = &candidate;
        break;
      }
    }
    if (rule == nullptr) return L"Unknown switch: " + argument + SeeHelp;
    const std::wstring value = text.substr(rule->Name.size());
    if (rule->TakesValue) {
      const auto [first, isNew] = given.emplace(rule->Name, &argument);
      if (!isNew) {
        if (first->second->substr(1 + rule->Name.size()) == value) continue;
        return L"Conflicting switches: " + *first->second + L" " + argument + SeeHelp;
      }
    }
    if (!ApplySwitch(rule->Name, value, options)) return L"Invalid switch: " + argument + SeeHelp;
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
      L"  --help, -h, -? - this text; --version - the title and version line.",
  };
}

}  // namespace hsum
