// arguments.h - the program's arguments as the system hands them over.
//
// A switch argument begins with one of the platform's switch prefixes ("-" or
// "/" on Windows, "-" alone on POSIX); every other argument is a path
// argument. cli/options reads what they ask for.
#ifndef HSUM_CLI_ARGUMENTS_H_
#define HSUM_CLI_ARGUMENTS_H_

#include <string>
#include <vector>

namespace hsum {

using TArguments = std::vector<std::wstring>;

// Splits a Windows command line (its first argument is the program's name) by
// the rules of GetCommandLineW's consumers here: blanks and control characters
// separate arguments, a quoted run keeps them, a quotation mark never ends up
// in an argument, "\" is an ordinary character. Returns every argument after
// the program's name, up to but not including the first that comes out empty.
TArguments SplitCommandLine(const std::wstring& commandLine);

// The program's own arguments, after its name: the split command line on
// Windows (which cannot hold an empty argument), every one of the shell's
// arguments on POSIX, empty ones included.
TArguments ProgramArguments();

// True when the argument's first character is a switch prefix.
bool IsSwitchArgument(const std::wstring& argument);

// True when text begins with name, letter case ignored under the user's
// locale. An empty name matches every text.
bool MatchesSwitchName(const std::wstring& name, const std::wstring& text);

}  // namespace hsum

#endif  // HSUM_CLI_ARGUMENTS_H_
