// driver.cc - the program's main sequence: banner, target, the run over the
// selected files, and the report of an error that ends the program.
#include "app/driver.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <typeinfo>

#include "app/console.h"
#include "app/errors.h"
#include "app/filestream.h"
#include "app/format.h"
#include "app/progress.h"
#include "app/runstate.h"
#include "app/sumlist.h"
#include "app/version.h"
#include "app/w32crt.h"
#include "digest/idhash.h"
#include "platform/platform.h"
#include "streams/strmcache.h"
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

std::wstring LowerHex(std::wstring hex) {
  for (wchar_t& c : hex) {
    if (c >= L'A' && c <= L'F') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return hex;
}

// A file that did not open or could not be read to its end. A read error
// replaces the last progress line.
void ReportOpenError(RunState& state) {
  state.Console.WriteLine(
      PadLine(L"Error opening file: " + FitPath(state.CurrentPath, ErrorPathWidth)));
  ++state.FailedFiles;
}

void ReportReadError(RunState& state) {
  state.Console.ReplaceLine(
      PadLine(L"Error reading file: " + FitPath(state.CurrentPath, ErrorPathWidth)));
  ++state.FailedFiles;
}

}  // namespace

void HashOpenedFile(RunState& state, std::unique_ptr<TStream> file) {
  TConsole& console = state.Console;
  state.CurrentStream = std::make_unique<TReadCacheStream>(file.release(), true);
  state.CurrentFileSize = state.CurrentStream->Size();
  console.WriteLine(PadLine(L"Reading file: " + FitPath(state.CurrentPath, ReadingPathWidth)));

  state.FileTimer.Start(0);
  state.ProgressTimer.Restart();
  try {
    // A file whose size cannot be found has no sum that could be trusted.
    if (state.CurrentFileSize < 0) throw EReadError("The size of the file is unknown");
    state.DigestHex = LowerHex(state.Hasher->DigestStreamHex(*state.CurrentStream));
  } catch (const EReadError&) {
    state.CurrentStream.reset();
    ReportReadError(state);
    return;
  }
  console.ReplaceLine(PadLine(L"MD5: " + PadRight(state.DigestHex, DigestFieldWidth)));
  state.TotalBytes += state.CurrentFileSize;
  state.TotalMs += state.FileTimer.ElapsedMs();
  if (!state.ListFileName.empty()) AddFileSum(state);
  state.CurrentStream.reset();
}

namespace {

// Hashes the file named by CurrentPath and prints its sum.
void HashCurrentFile(RunState& state) {
  std::unique_ptr<TFileStream> file = OpenSharedRead(state.CurrentPath);
  if (!file) {
    ReportOpenError(state);
    return;
  }
  HashOpenedFile(state, std::move(file));
}

}  // namespace

void WriteTotalLine(RunState& state) {
  state.Rate = TransferRate(state.TotalBytes, state.TotalMs);
  state.Console.ReplaceLine(PadLine(L"Total Size: " + FormatByteCount(state.TotalBytes) + L", " +
                                    FormatNumber(state.Rate, 1, false) + L" MB/sec"));
}

void HashFileList(RunState& state) {
  for (const std::wstring& entry : state.FileList) {
    state.CurrentPath = entry;
    if (IsSumListFile(state, entry)) continue;
    HashCurrentFile(state);
  }
}

namespace {

int RunFiles(RunState& state, platform::TNameMatch match) {
  const bool recursive = HasSwitch(L"s");
  TConsole& console = state.Console;
  FindFiles(
      state.CurrentPath, state.FileList, recursive, true,
      [&console](const std::wstring& folder, std::int32_t filesFound) {
        ShowBrowsing(console, folder, filesFound);
      },
      match);
  state.Hasher = std::make_unique<TProgressMD5>(state);
  state.ProgressTimer.Start(250);
  state.TotalBytes = 0;
  state.TotalMs = 0;
  // A list that cannot be written at all means none of the work can be kept.
  if (!StartSumList(state)) return 1;

  platform::SortIgnoreCase(state.FileList);
  HashFileList(state);
  FinishSumList(state);
  WriteTotalLine(state);
  return state.FailedFiles == 0 ? 0 : 1;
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
  return RunFiles(state, target.Match);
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
