// driver.cc - the program's main sequence: banner, target, the run over the
// selected files, and the report of an error that ends the program.
#include "app/driver.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <typeinfo>

#include "app/checkmode.h"
#include "app/console.h"
#include "app/errors.h"
#include "app/filerun.h"
#include "app/format.h"
#include "app/progress.h"
#include "app/runstate.h"
#include "app/sumlist.h"
#include "app/version.h"
#include "app/w32crt.h"
#include "digest/idhash.h"
#include "platform/platform.h"
#include "targets/cmdline.h"
#include "targets/findfiles.h"
#include "targets/paths.h"

namespace hsum {
namespace {

void WriteBanner(TConsole& console) {
  const std::wstring rule(LineWidth, L'=');
  console.WriteLine(L"");
  console.WriteLine(rule);
  console.WriteLine(TitleVersionLine(AppTitle));
  console.WriteLine(CopyrightNotice());
  console.WriteLine(rule);
  console.WriteLine(L"");
}

// What the command line asks hsum to hash.
struct TTarget {
  // The target pattern: a folder with "*", a file, or a mask; empty when there
  // is no argument at all.
  std::wstring Pattern;
  // How the pattern's name part is taken: one name, or a mask.
  platform::TNameMatch Match = platform::nmMask;
  // True when the pattern is a name that names nothing: no file or folder of
  // that name exists, and its name part holds no "*" or "?".
  bool Missing = false;
};

// The first argument that names a folder (searched with "*"), else the first
// that names a file, else the first path argument when it is a plain name
// that names nothing, else the first argument as a path or mask.
TTarget ResolveTarget() {
  if (const TSwitchLookup folder = FirstFolder(0); folder.Found) {
    return {AddTrailingDelimiter(folder.Text) + L"*", platform::nmMask, false};
  }
  if (const TSwitchLookup file = FirstFile(0); file.Found) {
    return {ExpandPath(file.Text), platform::nmLiteral, false};
  }
  const TArguments arguments = ProgramArguments();
  const auto firstPath = std::find_if(arguments.begin(), arguments.end(),
                                      [](const std::wstring& a) { return !IsSwitchArgument(a); });
  if (firstPath != arguments.end() && !HasWildcard(*firstPath)) {
    return {ExpandPath(*firstPath), platform::nmLiteral, true};
  }
  return {arguments.empty() ? std::wstring() : ExpandPath(arguments.front())};
}

void WriteUsageText(TConsole& console) {
  const std::wstring prefix = platform::IsWindows ? L"/" : L"-";
  const std::wstring unc = platform::IsWindows ? L" UNC allowed." : L"";
  console.WriteLine(L"Use this utility to calculate the MD5 sum for files.");
  console.WriteLine(L"It also measures the time and shows the data transfer rate.");
  console.WriteLine(L"");
  console.WriteLine(L"Usage:   hsum <file>|<folder> [" + prefix + L"out:<filename>] [" + prefix +
                    L"s]");
  console.WriteLine(L"  <file> is a file to create/verify md5 sum." + unc);
  console.WriteLine(L"  <folder> is processing all files in the given folder." + unc);
  console.WriteLine(L"  <filename> is a file where to write calculated sums.");
  console.WriteLine(L"  " + prefix + L"s - recursive folder processing.");
  console.WriteLine(L"");
  console.WriteLine(L"");
  console.WriteLine(L"");
  console.WriteLine(L"Comments appreciated: " + ContactAddress());
}

int ShowUsageAndWait(TConsole& console) {
  WriteUsageText(console);
  console.WriteLine(L"");
  console.WriteLine(L"Press any key to quit this program.");
  console.Flush();
  WaitForNewKeyPress(*platform::OpenConsoleInput());
  return 1;
}

// The arguments that ask for the usage text or the version, and nothing else.
enum TQuery { qNone, qHelp, qVersion };

TQuery FindQuery(const TArguments& arguments) {
  for (const std::wstring& argument : arguments) {
    if (argument == L"--version") return qVersion;
    if (argument == L"--help" || argument == L"-h" || argument == L"-?") return qHelp;
    if (platform::IsWindows && (argument == L"/?" || argument == L"/h" || argument == L"/H")) {
      return qHelp;
    }
  }
  return qNone;
}

}  // namespace

void HashFileList(RunState& state, int workers) {
  std::vector<std::wstring>& paths = state.FileList;
  std::erase_if(paths, [&state](const std::wstring& path) { return IsSumListFile(state, path); });
  const std::unique_ptr<TFileRun> run = MakeFileRun(paths, workers, state);
  for (const std::wstring& path : paths) {
    state.CurrentPath = path;
    if (run->HashNext(state) != hoHashed) continue;
    state.Console.ReplaceLine(PadLine(L"MD5: " + PadRight(state.DigestHex, DigestFieldWidth)));
    run->CountHashedFile(state);
    if (!state.ListFileName.empty()) AddFileSum(state);
  }
  run->Finish(state);
}

namespace {

// The most workers hsum starts by itself: more rarely pay on a desktop disk.
constexpr int DefaultMostWorkers = 8;
// The most that -j: may ask for.
constexpr int MostWorkers = 64;

// The number that -j:<n> asks for: 0 without the switch, nullopt when its
// value is not a number from 1 to MostWorkers.
std::optional<int> RequestedWorkers() {
  const TSwitchLookup value = SwitchValue(L"j:");
  if (!value.Found) return 0;
  if (value.Text.empty() || value.Text.size() > 2) return std::nullopt;
  int count = 0;
  for (const wchar_t c : value.Text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    count = count * 10 + (c - L'0');
  }
  if (count < 1 || count > MostWorkers) return std::nullopt;
  return count;
}

// The workers to hash with: as asked, else one per processor up to
// DefaultMostWorkers, and one on a disk with moving heads, where reading
// several files at once makes it seek.
int WorkerCount(const RunState& state, std::optional<int> requested) {
  if (requested.value_or(0) > 0) return *requested;
  const int processors = platform::ProcessorCount();
  if (processors < 2 || platform::IsOnRotationalDisk(FolderPart(state.CurrentPath))) return 1;
  return std::min(processors, DefaultMostWorkers);
}

// The digest that shows the progress line, at most every 250 ms.
void StartHashing(RunState& state) {
  state.Hasher = std::make_unique<TProgressMD5>(state);
  state.ProgressTimer.Start(250);
}

int RunFiles(RunState& state, platform::TNameMatch match, int workers) {
  const bool recursive = HasSwitch(L"s");
  TConsole& console = state.Console;
  FindFiles(
      state.CurrentPath, state.FileList, recursive, true,
      [&console](const std::wstring& folder, std::int32_t filesFound) {
        ShowBrowsing(console, folder, filesFound);
      },
      match);
  StartHashing(state);
  state.TotalBytes = 0;
  state.TotalMs = 0;
  // A list that cannot be written at all means none of the work can be kept.
  if (!StartSumList(state)) return 1;

  platform::SortIgnoreCase(state.FileList);
  HashFileList(state, workers);
  FinishSumList(state);
  WriteTotalLine(state);
  return state.FailedFiles == 0 ? 0 : 1;
}

// -check:<list>: a check of the list instead of a run. It takes no target: a
// path argument beside it is a usage error.
int RunCheckSwitch(RunState& state, const std::wstring& listFile, int workers) {
  const TArguments arguments = ProgramArguments();
  const bool pathGiven = std::any_of(arguments.begin(), arguments.end(),
                                     [](const std::wstring& a) { return !IsSwitchArgument(a); });
  if (listFile.empty() || pathGiven) {
    WriteUsageText(state.Console);
    return 1;
  }
  TCheckOptions options;
  options.ListFile = listFile;
  options.Quiet = HasSwitch(L"q");
  options.MissingOk = HasSwitch(L"missingok");
  if (const TSwitchLookup root = SwitchValue(L"root:"); !root.Text.empty())
    options.Root = root.Text;
  state.CurrentPath = ExpandPath(listFile);
  options.Workers = WorkerCount(state, workers);
  StartHashing(state);
  return RunCheck(state, options);
}

int RunHsum(TConsole& console) {
  UserFormatSettings();
  const TQuery query = FindQuery(ProgramArguments());
  if (query == qVersion) {
    console.WriteLine(TitleVersionLine(AppTitle));
    return 0;
  }
  RunState state(console);
  WriteBanner(console);
  if (query == qHelp) {
    WriteUsageText(console);
    return 0;
  }
  const std::optional<int> workers = RequestedWorkers();
  if (!workers) {
    console.WriteErrorLine(L"Invalid switch: " + FindSwitch(L"j:").Text);
    return 1;
  }
  if (const TSwitchLookup check = SwitchValue(L"check:"); check.Found) {
    return RunCheckSwitch(state, check.Text, *workers);
  }
  ResolveListFileName(state);
  const TTarget target = ResolveTarget();
  state.CurrentPath = target.Pattern;
  if (state.CurrentPath.empty()) return ShowUsageAndWait(console);
  // A name that names nothing is a typing error, not an empty selection: the
  // list file is left alone and the run fails.
  if (target.Missing) {
    ReportOpenError(state);
    return 1;
  }
  return RunFiles(state, target.Match, WorkerCount(state, workers));
}

// The exception's class name without its namespace.
std::string ClassName(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  if (name.rfind("hsum::", 0) == 0) name.erase(0, 6);
  return name;
}

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

int RunProgram(int argc, char** argv) {
  platform::StartProcess(argc, argv);
  TStdConsole console;
  try {
    const int exitCode = RunHsum(console);
    console.Flush();
    return exitCode;
  } catch (const std::exception& error) {
    try {
      console.Flush();
    } catch (const EInOutError&) {
      // The standard output is gone; the report below still goes out.
    }
    const auto* own = dynamic_cast<const EHsumError*>(&error);
    console.WriteErrorLine(Widen(ClassName(error)) + L": " +
                           (own != nullptr ? own->Message : Widen(error.what())));
  }
  return 1;
}

}  // namespace hsum
