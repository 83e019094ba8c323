// cmdline.h - the command-line model and the switch lookup.
//
// TCommandLine classifies the program arguments once and answers which is the
// first that names an existing file or folder. The switch functions scan the
// raw arguments by switch name and do not use the model. A switch argument
// begins with one of the platform's switch prefixes ("-" or "/" on Windows,
// "-" alone on POSIX); every other argument is a path argument.
#ifndef HSUM_TARGETS_CMDLINE_H_
#define HSUM_TARGETS_CMDLINE_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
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

struct TSwitchLookup {
  bool Found = false;
  std::wstring Text;  // empty whenever Found is false
};

// The first switch argument whose text after the prefix begins with name; Text
// is that text after the prefix.
TSwitchLookup FindSwitch(const TArguments& arguments, const std::wstring& name);
TSwitchLookup FindSwitch(const std::wstring& name);

bool HasSwitch(const TArguments& arguments, const std::wstring& name);
bool HasSwitch(const std::wstring& name);

// The text of the first matching switch after its name, case kept.
TSwitchLookup SwitchValue(const TArguments& arguments, const std::wstring& name);
TSwitchLookup SwitchValue(const std::wstring& name);

enum TCommandKind : std::uint8_t { ckFile = 1, ckFolder = 2, ckSwitch = 3 };

struct TCmdSwitch {
  std::int32_t SwitchId = 0;
  std::wstring SwitchName;
  std::array<std::uint8_t, 8> SwitchData{};
};

struct TCommand {
  TCommandKind ItemKind{};
  std::int32_t SwitchId = 0;
  std::wstring ItemText;
  std::array<std::uint8_t, 8> SwitchData{};
};

class TCommandLine {
 public:
  explicit TCommandLine(TArguments arguments);

  // Called once Parse has classified at least one item.
  std::function<void(TCommandLine& sender)> OnParsed;
  // Called with each path argument that names neither a file nor a folder.
  std::function<void(const std::wstring& argument)> OnUnknownArgument;

  // Classifies the arguments on the first call; later calls do nothing. The
  // first path argument that names an existing file or folder becomes one
  // ckFile or ckFolder item holding its expanded, true-case path; path
  // arguments after it are not examined.
  void Parse();

  // The text of the first item of that kind at or after startIndex.
  TSwitchLookup FindCommand(TCommandKind kind, int startIndex) const;

  // Adds an item: files and folders at the front, switches at the end.
  TCommand& AddCommand(TCommandKind kind, const std::wstring& text);
  TCommand& AddSwitchCommand(const TCmdSwitch& commandSwitch, const std::wstring& text);

  const std::vector<TCommand>& Commands() const { return Items; }
  std::vector<TCmdSwitch> Switches;
  bool Parsed = false;

 private:
  TArguments Arguments;
  std::vector<TCommand> Items;
};

// The process's shared command line, created from ProgramArguments() on the
// first call.
TCommandLine& CommandLine();

// Parse on the shared command line, then FindCommand for a folder or a file.
TSwitchLookup FirstFolder(int startIndex);
TSwitchLookup FirstFile(int startIndex);

// Existence tests on the argument as given (relative to the current folder).
bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);

}  // namespace hsum

#endif  // HSUM_TARGETS_CMDLINE_H_
