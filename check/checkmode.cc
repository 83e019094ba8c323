// checkmode.cc - the check of a sum list: reads the list and drives the
// grouping of its lines (check/groups), the hashing and pairing of their files
// (check/pairing) and the verdicts (check/verdict).
#include "check/checkmode.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "check/folders.h"
#include "check/groups.h"
#include "check/names.h"
#include "check/pairing.h"
#include "check/unlisted.h"
#include "check/verdict.h"
#include "console/format.h"
#include "lists/checklist.h"
#include "platform/platform.h"
#include "run/filerun.h"
#include "run/filestream.h"
#include "targets/paths.h"

namespace hsum {
namespace {

// One check of a list: hands each batch of an md5sum list, or the whole of an
// hsum list, to the grouping and the pairing. Holds where the list's names
// lead and the verdicts so far.
class TCheck {
 public:
  // listFolder is where an md5sum list's names start; holdingFolder the
  // folder that holds the list, none for a list that comes through a pipe.
  TCheck(RunState& state, const TCheckOptions& options, TCheckList& list, std::wstring listPath,
         const std::wstring& listFolder, std::optional<std::wstring> holdingFolder)
      : State(state),
        Options(options),
        List(list),
        ListPath(std::move(listPath)),
        HoldingFolder(std::move(holdingFolder)),
        RootFolder(options.Root ? std::optional(AddTrailingDelimiter(ExpandPath(*options.Root)))
                                : std::nullopt),
        Names(RootFolder ? *RootFolder : listFolder),
        Verdicts(state, options, list),
        Pairing(state, options, list, Verdicts) {}

  // md5sum -c's lines rather than hsum's.
  bool Md5sumLines() const { return Verdicts.Md5sumLines(); }

  void ReportProblemsAndCountRejected() { Verdicts.ReportProblemsAndCountRejected(); }

  // With -new: starts the search of the folder that the list's names start
  // from (-root:, else the list's own), before any line is checked.
  void SearchFolder() {
    if (!Options.NewFiles) return;
    Unlisted = std::make_unique<TUnlistedFiles>(Names.BaseFolder(), Options.SubFolders, ListPath,
                                                Options.Excludes);
  }

  // An hsum list, read whole: its lines of a folder and name field pair with
  // the files found there, which it names whether they pair or not.
  int RunHsumList() {
    TLineGroups groups(List);
    groups.GroupHsumLines(ListFoldersHere(List, RootFolder));
    Pairing.PairHsumGroups(groups);
    if (Unlisted) {
      Unlisted->Await(State.Console);
      for (std::uint32_t g = 0; g < groups.Count(); ++g) {
        for (std::uint32_t i = 0; i < groups[g].FilesCount; ++i) {
          Unlisted->Mark(groups.FileOf(groups[g], i));
        }
      }
    }
    return Finish();
  }

  // One batch of an md5sum list's lines, in the list's order. A name that
  // stands in several lines of the batch is hashed once.
  void CheckMd5sumBatch() {
    TLineGroups groups(List);
    groups.GroupMd5sumLines(Names, [this](std::int64_t line) { Verdicts.Refuse(line); });
    Pairing.PairMd5sumBatch(groups);
    if (Unlisted) {
      // The search ran beside the first batch; the batch's names are marked
      // before its lines go.
      Unlisted->Await(State.Console);
      // A name such as "./a" leads where the search's path of it does.
      for (std::uint32_t g = 0; g < groups.Count(); ++g) {
        Unlisted->Mark(ExpandPath(groups.FileOf(groups[g], 0)));
      }
    }
  }

  int FinishMd5sumList() { return Finish(); }

  // The first line of the report: the list, its format and where its names
  // lead: the folder that an hsum list's folders lie under (-root:, else
  // the one its folder lines share), or that an md5sum list's relative names
  // start from.
  std::wstring Heading() const {
    std::wstring what;
    if (List.Format == lfHsum) {
      what = L"hsum format";
      const std::wstring under = RootFolder ? *RootFolder : ListedFolder();
      if (!under.empty()) what += L", folders under " + under;
    } else {
      what = L"md5sum format, names relative to " + Names.BaseFolder();
    }
    return L"Checking list: " + ListPath + L" (" + what + L")";
  }

  // An hsum list whose folders all lie outside the folder that holds it, as
  // those of a list copied or moved with its files do, is checked against
  // the files of its folders, not those beside it: says so once, with the
  // -root: that checks the others. Nothing to say with -root:, or of a list
  // that comes through a pipe.
  void NoteFoldersElsewhere() {
    if (List.Format != lfHsum || RootFolder || !HoldingFolder || List.Folders.empty()) return;
    const std::vector<std::wstring> folders = ListFoldersHere(List, std::nullopt);
    const std::wstring& holding = *HoldingFolder;
    const bool inside = std::any_of(folders.begin(), folders.end(), [&holding](const auto& folder) {
      return folder.size() >= holding.size() && SamePath(folder.substr(0, holding.size()), holding);
    });
    if (inside) return;
    const std::wstring shared = SharedFolder(folders);
    const std::wstring note[] = {
        L"The list's folders lie outside the folder that holds it: checking the files " +
            (shared.empty() ? std::wstring(L"of its folder lines") : L"under " + shared),
        L"To check the files beside the list instead: " +
            std::wstring(1, platform::SwitchPrefixes.back()) + L"root:" + holding};
    for (const std::wstring& line : note) {
      if (Md5sumLines()) {
        State.Console.WriteErrorLine(L"hsum: " + line);
      } else {
        State.Console.WriteLine(PadLine(line, State.Console.ScreenWidth()));
      }
    }
  }

 private:
  // The closing lines. With -new, the missing lines wait for the files that
  // no line names, which are hashed only when some line is missing, since
  // the file of a missing line may be among them.
  int Finish() {
    if (!Unlisted) return Verdicts.Summarize();
    Unlisted->Await(State.Console);
    std::vector<TNewFile> files;
    for (std::wstring& path : Unlisted->Unmarked()) {
      std::wstring name = Md5sumName(path);
      files.push_back({std::move(path), std::move(name), L""});
    }
    if (Verdicts.MissingDeferred() && !files.empty()) HashNewFiles(files);
    Verdicts.ReportMovedAndNew(files);
    const int exitCode = Verdicts.Summarize();
    return Unlisted->FailedFolders > 0 ? 1 : exitCode;
  }

  // Hashes the files as a run does, each shown with its sum and no verdict;
  // one that cannot be read keeps no digest.
  void HashNewFiles(std::vector<TNewFile>& files) {
    std::vector<std::wstring> paths;
    for (const TNewFile& file : files) paths.push_back(file.Path);
    TFileRun run([&paths](std::size_t index) { return TInputName(paths[index], false); },
                 paths.size(), Options.Workers, State);
    while (!run.Done()) {
      TReportContext context;
      context.ShownName = files[run.NextIndex()].Name;
      const TFileResult& file = run.HashAndShowNext(context);
      if (file.Outcome != hoHashed) continue;
      files[file.Index].DigestHex = file.DigestHex;
      Verdicts.ShowUnanswered({file.Path, file.DigestHex});
      run.CountHashed();
    }
    run.Finish();
  }

  // The folder that an hsum list's folder lines share, on this machine.
  std::wstring ListedFolder() const { return SharedFolder(ListFoldersHere(List, std::nullopt)); }

  // A file's name in md5sum's lines: as an md5sum list would name it,
  // relative to the folder its names start from when it lies below it; else,
  // as hsum's lines show it, its full path.
  std::wstring Md5sumName(const std::wstring& path) const {
    const std::wstring& base = Names.BaseFolder();
    if (List.Format != lfMd5sum || path.size() <= base.size() ||
        !SamePath(path.substr(0, base.size()), base)) {
      return path;
    }
    std::wstring name = path.substr(base.size());
    std::replace(name.begin(), name.end(), PathDelimiterOf(HostPathStyle), L'/');
    return name;
  }

  RunState& State;
  const TCheckOptions& Options;
  TCheckList& List;
  const std::wstring ListPath;
  const std::optional<std::wstring> HoldingFolder;
  // -root:'s folder, ending with a delimiter.
  const std::optional<std::wstring> RootFolder;
  // Where an md5sum list's relative names start: -root:, else the list's
  // own folder (the current one for a list that comes through a pipe).
  const TMd5sumNames Names;
  TVerdicts Verdicts;
  TLinePairing Pairing;
  // With -new: the files of the search, marked as the lines name them.
  std::unique_ptr<TUnlistedFiles> Unlisted;
};

// The list cannot be checked at all: says why, on the standard error stream;
// with md5sum's lines as md5sum -c does, the list named as it was given.
int CannotCheck(RunState& state, const TCheckOptions& options, const std::wstring& listPath,
                const std::wstring& why, const std::wstring& md5sumWhy) {
  if (options.Format == ofHsum) {
    state.Console.WriteErrorLine(L"Cannot check list \"" + listPath + L"\": " + why);
  } else {
    state.Console.WriteErrorLine(FileErrorLine(options.CheckedList, md5sumWhy));
  }
  return 1;
}

// What md5sum -c says of a list without a line that it could read.
constexpr std::wstring_view NoSumLines = L"no properly formatted checksum lines found";

}  // namespace

int RunCheck(RunState& state, const TCheckOptions& options) {
  const std::wstring listPath =
      IsStdinPath(options.CheckedList) ? options.CheckedList : ExpandPath(options.CheckedList);
  const TInputName input = NamedInput(listPath);
  std::uint32_t errorCode = 0;
  std::unique_ptr<TStream> file = OpenInput(input, &errorCode);
  if (!file) {
    return CannotCheck(state, options, listPath,
                       IsMissing(listPath) ? L"no such file" : L"not a file that can be read",
                       FailureReason(hoOpenFailed, errorCode));
  }
  state.Quiet = options.Quiet;
  // A list that comes through a pipe, or by a name of one of the process's
  // descriptors (/dev/stdin redirected from a file), names its files from
  // the current folder, as one on the standard input does: the folder of
  // that name (/dev/fd for <(command)) holds none of them.
  const bool piped = input.ToEnd || platform::IsDescriptorPath(listPath);
  const std::wstring listFolder =
      piped ? AddTrailingDelimiter(ExpandPath(L".")) : FolderPart(listPath);
  TCheckList list;
  TCheck check(state, options, list, listPath, listFolder,
               piped ? std::nullopt : std::optional(FolderPart(listPath)));
  bool started = false;
  const auto start = [&] {
    if (started) return;
    if (!check.Md5sumLines())
      state.Console.WriteLine(PadLine(check.Heading(), state.Console.ScreenWidth()));
    check.NoteFoldersElsewhere();
    check.SearchFolder();
    started = true;
  };
  // An md5sum list is checked batch by batch as it is read, so that its
  // length costs no memory; an hsum list is read whole.
  ReadCheckListInto(list, *file, ListChunkBytes, [&](TCheckList&) {
    start();
    check.ReportProblemsAndCountRejected();
    check.CheckMd5sumBatch();
    return true;
  });
  file.reset();
  if (list.Status == lsReadFailed) {
    // The lines already checked stand; no count may pass the part read for
    // the list.
    state.Console.WriteErrorLine(L"Cannot read list \"" + listPath + L"\": " +
                                 FailureReason(hoReadFailed, list.ReadErrorCode));
    return 1;
  }
  if (list.Status == lsNotText) {
    return CannotCheck(state, options, listPath, L"not a text list", std::wstring(NoSumLines));
  }
  start();
  check.ReportProblemsAndCountRejected();
  if (list.Status == lsNoEntries) {
    return CannotCheck(state, options, listPath, L"no sum lines", std::wstring(NoSumLines));
  }
  return list.Format == lfHsum ? check.RunHsumList() : check.FinishMd5sumList();
}

}  // namespace hsum
