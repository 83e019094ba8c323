// options.cc - reading the switches and targets of the command line.
#include "cli/options.h"

#include <map>

#include "cli/switches.h"
#include "platform/platform.h"

namespace hsum {
namespace {

const std::wstring SeeHelp = L" (hsum --help lists the switches)";

TQuery QueryOf(const std::wstring& argument) {
  if (argument == L"--version") return qVersion;
  if (argument == L"--help" || argument == L"-h" || argument == L"-?") return qHelp;
  if (platform::IsWindows && (argument == L"/?" || argument == L"/h" || argument == L"/H")) {
    return qHelp;
  }
  return qNone;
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
    for (const TSwitch& entry : Switches()) {
      if ((entry.Use & suCheck) == 0 && given.count(entry.Name) != 0) {
        return quoted(entry.Name) + L" does not apply to a check";
      }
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
  for (const TSwitch& entry : Switches()) {
    if ((entry.Use & suRun) == 0 && given.count(entry.Name) != 0) {
      return quoted(entry.Name) + L" applies only to a check (-check:)";
    }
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
    const TSwitch* entry = SwitchOf(text);
    if (entry == nullptr) {
      const std::wstring nearest = NearestSwitch(argument);
      if (!nearest.empty())
        return L"Unknown switch: " + argument + L" (did you mean " + nearest + L"?)";
      return L"Unknown switch: " + argument + SeeHelp;
    }
    const std::wstring value = text.substr(entry->Name.size());
    const auto [first, isNew] = given.emplace(entry->Name, &argument);
    if (!isNew && entry->TakesValue() && !entry->Repeats) {
      if (first->second->substr(1 + entry->Name.size()) == value) continue;
      return L"Conflicting switches: " + *first->second + L" " + argument + SeeHelp;
    }
    if (const std::wstring why = entry->Apply(value, options); !why.empty()) {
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
  std::vector<std::wstring> lines;
  for (const TSwitch& entry : Switches()) {
    if (!entry.Help.empty()) lines.push_back(SwitchHelpLine(entry, p));
  }
  lines.insert(lines.end(), {
                                L"  - - hash the standard input.",
                                L"  -- - take every argument after it as a file or folder.",
                                L"  --help, -h, -? - this text; --version - the title and "
                                L"version line.",
                            });
  return lines;
}

}  // namespace hsum
