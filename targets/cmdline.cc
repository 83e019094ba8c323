// cmdline.cc - splitting the command line, finding switches and the first target.
#include "targets/cmdline.h"

#include <utility>

#include "platform/platform.h"
#include "targets/findfiles.h"
#include "targets/paths.h"

namespace hsum {
namespace {

bool IsBlank(wchar_t c) { return c <= L' '; }

// Reads one argument starting at position, moving position past it. An empty
// result means the text is used up (or only a stray quotation mark is left).
std::wstring NextArgument(const std::wstring& text, std::size_t& position) {
  std::size_t i = position;
  // A pair of quotation marks between arguments stands for nothing, not for an
  // empty argument, so it is passed over with the blanks.
  for (;;) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i + 1 < text.size() && text[i] == L'"' && text[i + 1] == L'"') {
      i += 2;
    } else {
      break;
    }
  }
  std::wstring argument;
  while (i < text.size() && !IsBlank(text[i])) {
    if (text[i] == L'"') {
      ++i;
      while (i < text.size() && text[i] != L'"') argument += text[i++];
      if (i < text.size()) ++i;
    } else {
      argument += text[i++];
    }
  }
  position = i;
  return argument;
}

}  // namespace

TArguments SplitCommandLine(const std::wstring& commandLine) {
  TArguments arguments;
  std::size_t position = 0;
  NextArgument(commandLine, position);  // the program's name
  for (;;) {
    std::wstring argument = NextArgument(commandLine, position);
    if (argument.empty()) break;
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

TArguments ProgramArguments() {
  if (const auto commandLine = platform::CommandLineText()) return SplitCommandLine(*commandLine);
  // Every argument the shell passed counts, an empty one too: a script's
  // empty variable is a name of nothing, and the names after it are still
  // work to do.
  return platform::ArgumentList();
}

bool IsSwitchArgument(const std::wstring& argument) {
  return !argument.empty() && platform::SwitchPrefixes.find(argument[0]) != std::wstring_view::npos;
}

bool MatchesSwitchName(const std::wstring& name, const std::wstring& text) {
  return text.size() >= name.size() &&
         platform::SameTextIgnoreCase(std::wstring_view(text).substr(0, name.size()), name);
}

TSwitchLookup FindSwitch(const TArguments& arguments, const std::wstring& name) {
  for (const auto& argument : arguments) {
    if (!IsSwitchArgument(argument)) continue;
    std::wstring rest = argument.substr(1);
    if (MatchesSwitchName(name, rest)) return {true, std::move(rest)};
  }
  return {};
}

TSwitchLookup FindSwitch(const std::wstring& name) { return FindSwitch(ProgramArguments(), name); }

bool HasSwitch(const TArguments& arguments, const std::wstring& name) {
  return FindSwitch(arguments, name).Found;
}

bool HasSwitch(const std::wstring& name) { return HasSwitch(ProgramArguments(), name); }

TSwitchLookup SwitchValue(const TArguments& arguments, const std::wstring& name) {
  TSwitchLookup lookup = FindSwitch(arguments, name);
  if (lookup.Found) lookup.Text.erase(0, name.size());
  return lookup;
}

TSwitchLookup SwitchValue(const std::wstring& name) {
  return SwitchValue(ProgramArguments(), name);
}

TCommandLine::TCommandLine(TArguments arguments) : Arguments(std::move(arguments)) {}

void TCommandLine::Parse() {
  if (Parsed) return;
  bool targetFound = false;
  for (const auto& argument : Arguments) {
    if (IsSwitchArgument(argument)) {
      // One argument may carry several switches run together: each one that
      // matches takes its name off the front for the ones after it.
      std::wstring rest = argument.substr(1);
      for (const auto& commandSwitch : Switches) {
        if (!MatchesSwitchName(commandSwitch.SwitchName, rest)) continue;
        rest.erase(0, commandSwitch.SwitchName.size());
        AddSwitchCommand(commandSwitch, rest);
      }
    } else if (targetFound) {
      // Only the first target counts; the rest need not even exist.
      continue;
    } else if (FileExists(argument)) {
      AddCommand(ckFile, TrueCasePath(ExpandPath(argument)));
      targetFound = true;
    } else if (FolderExists(argument)) {
      AddCommand(ckFolder, TrueCasePath(ExpandPath(argument)));
      targetFound = true;
    } else if (OnUnknownArgument) {
      OnUnknownArgument(argument);
    }
  }
  Parsed = true;
  if (!Items.empty() && OnParsed) OnParsed(*this);
}

TSwitchLookup TCommandLine::FindCommand(TCommandKind kind, int startIndex) const {
  const auto count = static_cast<int>(Items.size());
  if (startIndex > count - 1) return {};
  for (int i = std::max(startIndex, 0); i < count; ++i) {
    if (Items[i].ItemKind == kind) return {true, Items[i].ItemText};
  }
  return {};
}

TCommand& TCommandLine::AddCommand(TCommandKind kind, const std::wstring& text) {
  TCommand command;
  command.ItemKind = kind;
  command.ItemText = text;
  if (kind == ckSwitch) {
    Items.push_back(std::move(command));
    return Items.back();
  }
  return *Items.insert(Items.begin(), std::move(command));
}

TCommand& TCommandLine::AddSwitchCommand(const TCmdSwitch& commandSwitch,
                                         const std::wstring& text) {
  TCommand& command = AddCommand(ckSwitch, text);
  command.SwitchId = commandSwitch.SwitchId;
  command.SwitchData = commandSwitch.SwitchData;
  return command;
}

TCommandLine& CommandLine() {
  static TCommandLine commandLine(ProgramArguments());
  return commandLine;
}

TSwitchLookup FirstFolder(int startIndex) {
  CommandLine().Parse();
  return CommandLine().FindCommand(ckFolder, startIndex);
}

TSwitchLookup FirstFile(int startIndex) {
  CommandLine().Parse();
  return CommandLine().FindCommand(ckFile, startIndex);
}

bool FileExists(const std::wstring& path) {
  std::uint32_t attributes = 0;
  const std::uint32_t result = platform::GetPathAttributes(path, attributes);
  if (result == platform::eSuccess) return (attributes & platform::aDirectory) == 0;
  if (result == platform::eFileNotFound || result == platform::ePathNotFound ||
      result == platform::eInvalidName) {
    return false;
  }
  // A file that is locked or whose attributes are denied may still be listed
  // in its folder, and then it is there to be reported on.
  platform::TSearchHandle handle = nullptr;
  platform::TFindData data;
  if (platform::FindFirst(path, handle, data, platform::nmLiteral) != platform::eSuccess) {
    return false;
  }
  platform::FindClose(handle);
  return (data.Attributes & platform::aDirectory) == 0;
}

bool FolderExists(const std::wstring& path) {
  std::uint32_t attributes = 0;
  return platform::GetPathAttributes(path, attributes) == platform::eSuccess &&
         (attributes & platform::aDirectory) != 0;
}

}  // namespace hsum
