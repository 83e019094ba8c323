// arguments.cc - splitting the command line into the program's arguments.
#include "cli/arguments.h"

#include <utility>

#include "platform/platform.h"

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

}  // namespace hsum
