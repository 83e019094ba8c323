// driver.cc - the program's main sequence: banner, target, the run over the
// selected files, and the report of an error that ends the program.
#include "cli/driver.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <typeinfo>

#include "check/checkmode.h"
#include "cli/arguments.h"
#include "cli/options.h"
#include "cli/targetnames.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/format.h"
#include "console/keywait.h"
#include "console/version.h"
#include "digest/idhash.h"
#include "lists/checklist.h"
#include "lists/fieldclashes.h"
#include "lists/listupdate.h"
#include "lists/sumlist.h"
#include "platform/platform.h"
#include "run/filerun.h"
#include "run/filestream.h"
#include "run/progress.h"
#include "run/runstate.h"
#include "run/simdlevel.h"
#include "targets/findfiles.h"
#include "targets/paths.h"

namespace hsum {
namespace {

void WriteBanner(TConsole& console) {
  const std::wstring rule(static_cast<std::size_t>(std::min(LineWidth, console.ScreenWidth())),
                          L'=');
  console.WriteLine(L"");
  console.WriteLine(rule);
  console.WriteLine(TitleVersionLine(AppTitle));
  console.WriteLine(CopyrightNotice());
  console.WriteLine(rule);
  console.WriteLine(L"");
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
  console.WriteLine(L"hsum --help lists every switch, -check:<list> among them.");
  console.WriteLine(L"");
  console.WriteLine(L"Press any key to quit this program.");
  console.Flush();
  WaitForNewKeyPress(*platform::OpenConsoleInput());
  return 1;
}

// The workers to hash with: as asked, else one per processor the process may
// use but the one left to the thread that reports (up to MostWorkers, as many
// as -j: takes; two on two processors), and one when folder lies on a disk
// with moving heads, where reading several files at once makes it seek. On
// 10 cores, 9 workers took 0.95-0.97 of the time of 10 over small files.
int WorkerCount(const std::wstring& folder, int requested) {
  if (requested > 0) return requested;
  const int processors = platform::ProcessorCount();
  if (processors < 2 || platform::IsOnRotationalDisk(folder)) return 1;
  return std::min(processors > 2 ? processors - 1 : processors, MostWorkers);
}

// The workers from which a tree's search looks up the lengths of its files.
constexpr int LongFileWorkers = 8;

// The digest that shows the progress line, at most every
// ProgressLineInterval.
void StartHashing(RunState& state) {
  state.Hasher = std::make_unique<TProgressMD5>(state);
  state.ProgressTimer.Start(ProgressLineInterval);
}

// What one target selects: a folder's files (its tree with -s), one file
// looked up literally, or the files a mask matches.
struct TTarget {
  // The folder with "*", the file, or the mask, as a full path.
  std::wstring Pattern;
  platform::TNameMatch Match = platform::nmMask;
  // A plain name that names nothing: no file or folder of that name exists,
  // and it holds no "*" or "?" (or masks are not allowed).
  bool Missing = false;
  // Why a missing name cannot be opened, the system's code for
  // SystemErrorText: not found, or a folder on its way that may not be
  // searched.
  std::uint32_t ErrorCode = 0;
  // A folder's files: Pattern is the folder followed by "*".
  bool IsFolder = false;
  TFileOrigin Origin;
};

// True when the folder of the pattern holds a folder of its own.
bool HoldsFolders(const std::wstring& pattern) {
  platform::TSearchHandle handle = nullptr;
  platform::TFindData entry;
  if (platform::FindFirst(pattern, handle, entry, platform::nmMaskAndFolders) !=
      platform::eSuccess) {
    return false;
  }
  bool found = false;
  do {
    found =
        (entry.Attributes & platform::aDirectory) != 0 && entry.Name != L"." && entry.Name != L"..";
  } while (!found && platform::FindNext(handle, entry) == platform::eSuccess);
  platform::FindClose(handle);
  return found;
}

// The system's code for why the name, which names no file or folder that can
// be seen, cannot be opened: a name that is not there, or one that may exist
// in a folder that may not be searched ("Permission denied", never "No such
// file or directory" for a file that may well be there).
std::uint32_t OpenErrorCode(const std::wstring& given) {
  std::uint32_t errorCode = platform::eFileNotFound;
  if (given.empty() || OpenSharedRead(given, &errorCode) != nullptr) {
    return platform::eFileNotFound;
  }
  return errorCode;
}

TTarget ResolveTarget(const std::wstring& given, bool masksAllowed) {
  TTarget target;
  if (FolderExists(given)) {
    const std::wstring folder = AddTrailingDelimiter(TrueCasePath(ExpandPath(given)));
    target.Pattern = folder + L"*";
    target.IsFolder = true;
    target.Origin = {AddTrailingDelimiter(given), folder.size()};
    return target;
  }
  if (FileExists(given)) {
    target.Pattern = ExpandPath(TrueCasePath(ExpandPath(given)));
    target.Match = platform::nmLiteral;
  } else {
    target.Pattern = ExpandPath(given);
    target.Missing = !masksAllowed || !HasWildcard(given);
    if (target.Missing) target.ErrorCode = OpenErrorCode(given);
  }
  target.Origin = {FolderPart(given), FolderPart(target.Pattern).size()};
  return target;
}

// Collects the files that the targets select, in the run's order: the
// standard input first, then every other file once, sorted by full path.
class TSelection {
 public:
  // requestedWorkers is -j:'s number, or 0 for the default. listPath is the
  // full path of the list file the run writes, or empty. With update the
  // search looks up the times that tell an update which files changed.
  TSelection(RunState& state, TSubFolders subFolders, int requestedWorkers,
             const TExcludes& excludes, const std::wstring& listPath, bool update = false)
      : State(state),
        SubFolders(subFolders),
        RequestedWorkers(requestedWorkers),
        Excludes(excludes),
        List(listPath),
        Update(update) {}

  // Searches what the target given selects; a plain name that names nothing
  // is reported and fails the run. A command-line argument may be a mask,
  // "-", the standard input, or a pipe or device, read like it; a name from a
  // -files: list is taken literally, and a pipe there is a file that does
  // not open, as in a folder, so that one without a writer cannot stop the
  // run.
  void Add(const std::wstring& given, bool isArgument) {
    const bool masksAllowed = isArgument;
    if (isArgument && given == StdinName) {
      StdinGiven = true;
      ++Named;
      return;
    }
    const TTarget target = ResolveTarget(given, masksAllowed);
    if (target.Missing) {
      // An empty argument (a script's empty variable) is named as md5sum
      // names it, so that the line shows what was given.
      TReportContext context;
      context.ShownName = given.empty() ? L"''" : given;
      ReportOpenError(State, context, target.Pattern, target.ErrorCode);
      return;
    }
    ++Named;
    if (isArgument && target.Match == platform::nmLiteral && NamedInput(target.Pattern).ToEnd) {
      Pipes.push_back({target.Pattern, target.Origin});
      Pipes.back().Origin.ReadToEnd = true;
      return;
    }
    if (Origins.empty() || Origins.back().Shown != target.Origin.Shown ||
        Origins.back().FolderLength != target.Origin.FolderLength) {
      Origins.push_back(target.Origin);
    }
    TConsole& console = State.Console;
    const auto origin = static_cast<std::uint32_t>(Origins.size() - 1);
    const auto foundBefore = static_cast<std::int32_t>(Found.Size());
    const int threads = SearchThreads(target.Pattern);
    FindFiles(
        target.Pattern,
        [this, origin](const std::wstring& folder, const TFolderEntry& file) {
          if (List.IsListFile(folder, file)) return;
          Found.Add(folder, file.Name, origin, file.Size, FoundKindOf(file.Attributes),
                    file.LastChanged);
        },
        SubFolders, true,
        [&console, foundBefore](const std::wstring& folder, std::int32_t filesFound) {
          ShowBrowsing(console, folder, foundBefore + filesFound);
        },
        target.Match,
        [this](const std::wstring& folder, std::uint32_t systemError) {
          State.Console.WriteErrorLine(CannotSearchLine(folder, systemError));
          ++FailedFolders;
        },
        threads, SearchSizes(), &Excludes);
    if (target.IsFolder && SubFolders == sfNone &&
        Found.Size() == static_cast<std::size_t>(foundBefore) && HoldsFolders(target.Pattern)) {
      // A folder of folders alone, such as a photo archive by year.
      State.Console.WriteErrorLine(L"No file in " + target.Origin.Shown +
                                   L": its sub-folders need " +
                                   std::wstring(1, platform::SwitchPrefixes.back()) + L"s");
    }
  }

  // True when at least one target named something, or none was given.
  bool NamedAnything() const { return Named > 0 || Named + State.FailedFiles == 0; }

  // Moves the files into files in the run's order, with their origins. The
  // standard input comes first, then the pipes in the order given, each path
  // once, then the files.
  void Finish(TSelectedFiles& files) {
    // Sorting uses the processors whatever the disk: it reads none.
    Found.Sort(UserPathOrder(),
               RequestedWorkers > 0 ? RequestedWorkers : platform::ProcessorCount());
    // Equal paths stand together; the first target that named one names it.
    Found.DropRepeatedPaths();
    if (!Pipes.empty()) {
      Found.RemoveIf([this](const std::wstring& path) { return IsPipe(path, Pipes.size()); });
    }
    for (std::size_t i = Pipes.size(); i-- > 0;) {
      if (!IsPipe(Pipes[i].Path, i)) PutFirst(Pipes[i].Path, Pipes[i].Origin);
    }
    if (StdinGiven) PutFirst(std::wstring(StdinName), {L"", 0, true});
    files.Paths = std::move(Found);
    files.Origins = std::move(Origins);
  }

  // Folders that could not be searched.
  std::int32_t FailedFolders = 0;

 private:
  // A pipe or device named as a target: its full path, and how it was named.
  struct TPipe {
    std::wstring Path;
    TFileOrigin Origin;
  };

  // True when one of the first count pipes has this path.
  bool IsPipe(const std::wstring& path, std::size_t count) const {
    return std::any_of(Pipes.begin(), Pipes.begin() + static_cast<std::ptrdiff_t>(count),
                       [&path](const TPipe& pipe) { return pipe.Path == path; });
  }

  // The threads that list a tree's folders: as many as would hash its files,
  // decided once, by the first tree's disk.
  int SearchThreads(const std::wstring& pattern) {
    if (SubFolders == sfNone) return 1;
    if (TreeThreads == 0) TreeThreads = WorkerCount(FolderPart(pattern), RequestedWorkers);
    return TreeThreads;
  }

  // Whether a tree's search looks up its files' lengths, so that the long
  // ones can be hashed first: on POSIX it takes a status call of each file,
  // which pays only where many workers would otherwise wait for a long file
  // at the end, or for an update, which would make that call itself.
  platform::TEntrySizes SearchSizes() const {
    return Update || TreeThreads >= LongFileWorkers ? platform::esLookedUp : platform::esUnknown;
  }

  // Puts the path before every file found so far.
  void PutFirst(const std::wstring& path, const TFileOrigin& origin) {
    Found.AddPath(path, static_cast<std::uint32_t>(Origins.size()));
    Origins.push_back(origin);
    Found.MoveToFront(Found.Size() - 1);
  }

  RunState& State;
  const TSubFolders SubFolders;
  const int RequestedWorkers;
  const TExcludes& Excludes;
  // The list file, which no search hands on under any of its names (a hard
  // link, a symbolic link to it).
  const TListIdentity List;
  const bool Update;
  int TreeThreads = 0;
  bool StdinGiven = false;
  std::int32_t Named = 0;
  // Every file found, with the index of its origin in Origins.
  TPathStore Found;
  std::vector<TFileOrigin> Origins;
  std::vector<TPipe> Pipes;
};

// Takes names of targets from a file, or the standard input: each one a file
// or a folder, never a mask. False, with the reason reported, when the file
// cannot be opened or a read of it fails: names cut off by a failed read are
// not the selection the user gave.
bool AddNamedTargets(TSelection& selection, RunState& state, const std::wstring& namesFile) {
  const std::wstring path = namesFile == StdinName ? namesFile : ExpandPath(namesFile);
  std::uint32_t errorCode = 0;
  std::unique_ptr<TStream> stream = OpenInput(NamedInput(path), &errorCode);
  if (stream) {
    const auto add = [&selection](const std::wstring& name) { selection.Add(name, false); };
    if (ReadTargetNames(*stream, add)) return true;
    errorCode = stream->ReadErrorCode();
  }
  state.Console.WriteErrorLine(L"Cannot read names from \"" + path + L"\": " +
                               FailureReason(hoOpenFailed, errorCode));
  return false;
}

// The folder that decides the default number of workers: the first file's.
std::wstring WorkersFolder(const TSelectedFiles& files) {
  for (std::size_t i = 0; i < files.Paths.Size(); ++i) {
    if (!files.Origins[files.Paths.Origin(i)].ReadToEnd) return FolderPart(files.Paths.Path(i));
  }
  return ExpandPath(L".");
}

// The last line of an update: "List <path>: kept k, added a, re-read r,
// gone g, time t", where g counts the lines dropped: those of files that are
// gone or that -x: leaves out.
std::wstring UpdateCountLine(const std::wstring& listPath, const TListUpdate& update,
                             RunState& state) {
  const std::wstring counts = L": kept " + std::to_wstring(update.Kept()) + L", added " +
                              std::to_wstring(update.Added()) + L", re-read " +
                              std::to_wstring(update.ReRead()) + L", gone " +
                              std::to_wstring(update.Dropped()) + RunTimeText(state);
  const int width = state.Console.ScreenWidth();
  const int pathWidth = width - 5 - static_cast<int>(counts.size());
  return PadLine(L"List " + FitPath(listPath, pathWidth) + counts, width);
}

// Once, after a run or an update that wrote an hsum list: the files that its
// name fields cannot tell apart.
void WarnOfFieldClashes(TConsole& console, const TFieldClashes& clashes) {
  if (const std::wstring warning = FieldClashesWarning(clashes); !warning.empty()) {
    console.WriteErrorLine(warning);
  }
}

const wchar_t* FormatName(TOutputFormat format) {
  return format == ofHsum ? L"hsum" : format == ofMd5sum ? L"md5sum" : L"bsd";
}

// -update with a list that exists: its lines stay for the files it names
// that are there and unchanged, and only the other selected files are
// hashed. nullopt when there is no list,
// which makes the run an ordinary one. The list is read whole before
// anything is written, so that a list that cannot be read, or one with lines
// that a rewrite would lose, stays as it is.
std::optional<int> UpdateList(RunState& state, const TOptions& options, TSelection& selection,
                              const TExcludes& excludes) {
  const std::wstring listPath = ExpandPath(options.OutputList);
  std::uint32_t errorCode = 0;
  std::unique_ptr<TStream> stream = OpenSharedRead(listPath, &errorCode);
  if (!stream && platform::IsNotFound(errorCode)) return std::nullopt;
  TConsole& console = state.Console;
  const std::wstring cannotRead = L"Cannot read list \"" + listPath + L"\": ";
  if (!stream) {
    console.WriteErrorLine(cannotRead + FailureReason(hoOpenFailed, errorCode));
    return 1;
  }
  TSelectedFiles files;
  selection.Finish(files);
  const std::wstring tempPath = TListUpdate::TemporaryPathOf(listPath);
  files.Paths.RemoveIf([&listPath, &tempPath](const std::wstring& path) {
    return IsSameListFile(path, listPath) || SamePath(path, tempPath);
  });
  TListUpdate update(listPath, files.Paths, excludes);
  for (std::size_t index = 0; index < files.Paths.Size(); ++index) {
    if (files.Origins[files.Paths.Origin(index)].ReadToEnd) update.ReadAgain(index);
  }
  const TUpdateRead read = update.Read(*stream);
  stream.reset();
  if (read == urReadFailed) {
    console.WriteErrorLine(cannotRead + FailureReason(hoReadFailed, update.ReadErrorCode()));
    return 1;
  }
  if (read == urNotText) {
    console.WriteErrorLine(cannotRead + L"not a text list");
    return 1;
  }
  const std::wstring cannotUpdate = L"Cannot update list \"" + listPath + L"\": ";
  if (read == urForeignLines) {
    for (const TListProblem& problem : update.Problems()) {
      console.WriteErrorLine(ProblemText(problem));
    }
    if (update.ProblemCount() > static_cast<std::int64_t>(MaxKeptProblems)) {
      console.WriteErrorLine(L"List lines rejected: " + std::to_wstring(update.ProblemCount()));
    }
    console.WriteErrorLine(cannotUpdate + L"lines hsum did not write");
    return 1;
  }
  if (options.FormatGiven && !update.TakeFormat(options.Format)) {
    console.WriteErrorLine(cannotUpdate + L"it is in " + FormatName(update.Format()) +
                           L" format, not " + FormatName(options.Format));
    return 1;
  }
  try {
    update.SaveKept();
  } catch (const EHsumError& error) {
    console.WriteErrorLine(error.Message);
    if (!error.Detail.empty()) console.WriteErrorLine(error.Detail);
    return 1;
  }
  HashFilesToAdd(state, files, WorkerCount(WorkersFolder(files), options.Workers), update);
  update.Finish();
  WriteTotalLine(state);
  console.WriteLine(UpdateCountLine(listPath, update, state));
  WarnOfFieldClashes(console, update.Clashes());
  return state.FailedFiles == 0 && selection.FailedFolders == 0 ? 0 : 1;
}

// The sub-folders that -s and -all ask a search to enter.
TSubFolders SubFoldersOf(const TOptions& options) {
  return !options.Recursive ? sfNone : (options.AllFolders ? sfAll : sfPlain);
}

// The -x: masks.
TExcludes ExcludesOf(const TOptions& options) {
  TExcludes excludes;
  for (const std::wstring& mask : options.Excludes) excludes.Add(mask);
  return excludes;
}

int RunFiles(RunState& state, const TOptions& options) {
  const TSubFolders subFolders = SubFoldersOf(options);
  const TExcludes excludes = ExcludesOf(options);
  TSelection selection(state, subFolders, options.Workers, excludes,
                       options.OutputList.empty() ? L"" : ExpandPath(options.OutputList),
                       options.Update);
  for (const std::wstring& target : options.Targets) selection.Add(target, true);
  if (options.NamesFile && !AddNamedTargets(selection, state, *options.NamesFile)) return 1;
  // Names that name nothing are typing errors, not an empty selection: when
  // no target names anything, the list file is left alone.
  if (!selection.NamedAnything()) return 1;
  StartHashing(state);
  if (options.Update) {
    if (const std::optional<int> exitCode = UpdateList(state, options, selection, excludes)) {
      return *exitCode;
    }
  }
  // A list that cannot be written at all means none of the work can be kept.
  TSumList list(state.Console, options.Format, options.OutputList,
                state.Hasher->DigestTextHex(L"").size());
  if (!list.Start()) return 1;

  TSelectedFiles files;
  selection.Finish(files);
  HashFileList(state, files, WorkerCount(WorkersFolder(files), options.Workers), list);
  list.Finish();
  if (state.PlainOutput) {
    state.Console.ClearStatus();
  } else {
    WriteTotalLine(state);
    WriteFilesLine(state, selection.FailedFolders);
  }
  WarnOfFieldClashes(state.Console, list.Clashes());
  return state.FailedFiles == 0 && selection.FailedFolders == 0 ? 0 : 1;
}

// -check:<list>: a check of the list instead of a run. ReadOptions has made
// sure that no target and none of a run's switches stand beside it.
int RunCheckSwitch(RunState& state, const TOptions& options) {
  const std::wstring& listFile = *options.CheckList;
  TCheckOptions check;
  check.CheckedList = listFile;
  check.Quiet = options.Quiet;
  check.MissingOk = options.MissingOk;
  check.Root = options.Root;
  check.Format = options.Format;
  check.Status = options.Status;
  check.NewFiles = options.NewFiles;
  check.SubFolders = SubFoldersOf(options);
  check.Excludes = ExcludesOf(options);
  const std::wstring listFolder =
      listFile == StdinName ? ExpandPath(L".") : FolderPart(ExpandPath(listFile));
  check.Workers = WorkerCount(listFolder, options.Workers);
  StartHashing(state);
  return RunCheck(state, check);
}

int RunHsum(TConsole& console) {
  UserFormatSettings();
  const TArguments arguments = ProgramArguments();
  TOptions options;
  if (const std::wstring error = ReadOptions(arguments, options); !error.empty()) {
    console.WriteErrorLine(error);
    return 1;
  }
  if (options.Query == qVersion) {
    console.WriteLine(TitleVersionLine(AppTitle));
    return 0;
  }
  if (options.NamesFile == StdinName && std::find(options.Targets.begin(), options.Targets.end(),
                                                  StdinName) != options.Targets.end()) {
    console.WriteErrorLine(L"The standard input cannot hold the names and be hashed as well");
    return 1;
  }
  RunState state(console);
  ReportSimdLevel(console);
  state.Format = options.Format;
  // md5sum's lines without a list file, or a check's verdicts in md5sum's
  // lines, are the output itself: a program reads them, and the progress goes
  // to a terminal on the error stream.
  state.PlainOutput = options.Format != ofHsum &&
                      (options.OutputList.empty() || options.CheckList) && options.Query == qNone;
  console.StatusOnErrorStream = state.PlainOutput;
  if (!state.PlainOutput) WriteBanner(console);
  if (options.Query == qHelp) {
    WriteUsageText(console);
    console.WriteLine(L"");
    for (const std::wstring& line : MoreSwitchLines()) console.WriteLine(line);
    return 0;
  }
  if (options.CheckList) return RunCheckSwitch(state, options);
  if (arguments.empty()) return ShowUsageAndWait(console);
  return RunFiles(state, options);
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
  } catch (const EPipeClosed&) {
    // Whoever read the output has all they wanted (hsum dir | head).
    return 1;
  } catch (const std::exception& error) {
    try {
      console.Flush();
    } catch (const EInOutError&) {
      // The standard output is gone; the report below still goes out.
    }
    const auto* own = dynamic_cast<const EHsumError*>(&error);
    console.WriteErrorLine(Widen(ClassName(error)) + L": " +
                           (own != nullptr ? own->Message : Widen(error.what())));
    if (own != nullptr && !own->Detail.empty()) console.WriteErrorLine(own->Detail);
  }
  return 1;
}

}  // namespace hsum
