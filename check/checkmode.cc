// checkmode.cc - the check of a sum list: resolving its names, pairing its
// lines with the files found, and the verdict lines.
#include "check/checkmode.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "console/format.h"
#include "lists/checklist.h"
#include "lists/hsumlines.h"
#include "lists/sumlist.h"
#include "platform/platform.h"
#include "run/filerun.h"
#include "run/filestream.h"
#include "targets/findfiles.h"
#include "targets/paths.h"
#include "targets/pathstore.h"

namespace hsum {
namespace {

// How many list lines were found OK, and how many not, by kind.
struct TTally {
  std::int64_t Ok = 0;
  std::int64_t Failed = 0;
  std::int64_t Missing = 0;
  std::int64_t Unreadable = 0;
  std::int64_t Ambiguous = 0;
};

// The list lines that one name answers for, and the files that may be it.
// An md5sum list's name is a path: its lines all compare with that one file.
// An hsum list's name field may stand for several files of its folder (a cut
// name, a lost trailing blank, "?" for a control character): its lines pair
// with those files' digests, each file used once.
struct TGroup {
  // Where the group's lines stand in the entries sorted by name.
  std::uint32_t First = 0;
  std::uint32_t Count = 0;
  // hsum lists: the group's folder (an index into the resolved folders).
  std::uint32_t Folder = 0;
  // The group's files, in FileRefs: an md5sum list's one path (also when it is
  // missing); an hsum list's files of the folder that have the name field.
  std::uint32_t FilesBegin = 0;
  std::uint32_t FilesCount = 0;
  // hsum lists: lines the files do not answer may still name files that
  // could not be verified: the folder cannot be listed, or a folder of the
  // name field stands where a file did.
  bool Unverifiable = false;
};

// Why a name was refused, in the report of its line.
constexpr std::wstring_view RefusedPathReason = L"network and device paths are refused";

// Why an hsum list's line could not be verified though a file of its name may
// be there: its folder cannot be listed, or a folder has the name now.
constexpr std::wstring_view UnverifiableReason = L"Cannot be verified";

// A name in md5sum -c's lines: one that holds a line feed begins with "\",
// its line feeds and backslashes escaped, so that it stays on its line.
std::wstring CheckedName(const std::wstring& name) {
  if (name.find(L'\n') == std::wstring::npos) return name;
  std::wstring escaped = L"\\";
  for (const wchar_t c : name) {
    if (c == L'\\') {
      escaped += L"\\\\";
    } else if (c == L'\n') {
      escaped += L"\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// A folder's entries by name, in an order that does not depend on the file
// system's: the files (not links that lead nowhere, which are missing as
// md5sum sees them) and the sub-folders.
struct TFolderEntries {
  bool Listed = true;
  std::vector<std::wstring> Files;
  std::vector<std::wstring> Folders;
};

bool IsMissing(const std::wstring& path);

// Listed is false when the folder is there and cannot be listed.
TFolderEntries EntriesOf(const std::wstring& folder) {
  TFolderEntries entries;
  TFileSearch search;
  std::uint32_t result = FindFirstExact(folder + L"*", 0xFFFFFFFF, search);
  for (; result == platform::eSuccess; result = FindNextExact(search)) {
    const std::uint32_t attributes = search.EntryAttributes;
    if ((attributes & platform::aDirectory) != 0) {
      entries.Folders.push_back(search.EntryName);
    } else if ((attributes & platform::aReparsePoint) == 0 ||
               !IsMissing(folder + search.EntryName)) {
      entries.Files.push_back(search.EntryName);
    }
  }
  CloseSearch(search);
  entries.Listed = result == platform::eNoMoreFiles || result == platform::eFileNotFound ||
                   result == platform::ePathNotFound;
  std::sort(entries.Files.begin(), entries.Files.end());
  std::sort(entries.Folders.begin(), entries.Folders.end());
  return entries;
}

bool IsMissing(const std::wstring& path) {
  std::uint32_t attributes = 0;
  const std::uint32_t result = platform::GetPathAttributes(path, attributes);
  if (result == platform::eFileNotFound || result == platform::ePathNotFound) return true;
  // A link that leads nowhere is missing too, as md5sum sees it.
  constexpr std::uint32_t linkToNothing = platform::aReparsePoint | platform::aDevice;
  if (result != platform::eSuccess || (attributes & linkToNothing) != linkToNothing) return false;
  std::uint32_t errorCode = 0;
  return !OpenSharedRead(path, &errorCode) && platform::IsNotFound(errorCode);
}

class TCheck {
 public:
  TCheck(RunState& state, const TCheckOptions& options, TCheckList& list, std::wstring listPath,
         std::wstring listFolder)
      : State(state),
        Options(options),
        List(list),
        ListPath(std::move(listPath)),
        ListFolder(std::move(listFolder)) {}

  // The list lines that could not be read and are not reported yet, on the
  // standard error stream.
  void ReportProblems() {
    // md5sum -c only counts them, in its closing warning.
    if (Md5sumLines()) ProblemsShown = List.Problems.size();
    for (; ProblemsShown < List.Problems.size(); ++ProblemsShown) {
      State.Console.WriteErrorLine(ProblemText(List.Problems[ProblemsShown]));
    }
    Rejected = List.ProblemCount + Refused;
  }

  // md5sum -c's lines rather than hsum's.
  bool Md5sumLines() const { return Options.Format != ofHsum; }

  // An hsum list, read whole: its lines of a folder and name field pair with
  // the files found there.
  int RunHsumList() {
    GroupHsumLines();
    std::sort(Groups.begin(), Groups.end(),
              [this](const TGroup& a, const TGroup& b) { return FirstLine(a) < FirstLine(b); });
    HashAndReport();
    return Summarize();
  }

  // One batch of an md5sum list's lines, in the list's order. A name that
  // stands in several lines of the batch is hashed once.
  void CheckMd5sumBatch() {
    Order.clear();
    Groups.clear();
    FileRefs.clear();
    Paths = TPathStore();
    GroupMd5sumLines();
    std::sort(Groups.begin(), Groups.end(),
              [this](const TGroup& a, const TGroup& b) { return FirstLine(a) < FirstLine(b); });
    ReportInListOrder();
    Listed += static_cast<std::int64_t>(List.Entries.size());
  }

  int FinishMd5sumList() { return Summarize(); }

  // The first line of the report: the list, its format and where its names
  // lead.
  std::wstring Heading() const {
    std::wstring what;
    if (List.Format == lfHsum) {
      what = L"hsum format";
      if (Options.Root) what += L", folders under " + RootFolder();
    } else {
      what = L"md5sum format, names relative to " + BaseFolder();
    }
    return L"Checking list: " + ListPath + L" (" + what + L")";
  }

 private:
  const TCheckEntry& EntryAt(std::size_t sortedIndex) const {
    return List.Entries[Order[sortedIndex]];
  }

  std::wstring FileOf(const TGroup& group, std::size_t i) const {
    return Paths.Path(FileRefs[group.FilesBegin + i]);
  }

  // What "Missing file: " and "Ambiguous name: " show of a group: the path of
  // an md5sum list, the folder and name field of an hsum list.
  std::wstring Shown(const TGroup& group) const {
    if (List.Format == lfMd5sum) return FileOf(group, 0);
    return Folders[group.Folder] + List.Text(EntryAt(group.First).Name);
  }

  // The entries come in line order, and sorting them kept that order among
  // equal keys: a group's first entry is its first line.
  std::int64_t FirstLine(const TGroup& group) const { return EntryAt(group.First).LineNumber; }

  std::wstring RootFolder() const { return AddTrailingDelimiter(ExpandPath(*Options.Root)); }

  // Where an md5sum list's relative names start: -root:, else the list's
  // own folder.
  std::wstring BaseFolder() const { return Options.Root ? RootFolder() : ListFolder; }

  // A line whose name is refused: reported here, or with md5sum's lines in
  // its turn, as a file that could not be read.
  void Refuse(std::int64_t lineNumber) {
    if (Md5sumLines()) return;
    ++Refused;
    if (Rejected++ < static_cast<std::int64_t>(MaxKeptProblems)) {
      State.Console.WriteErrorLine(ProblemText({lineNumber, std::wstring(RefusedPathReason)}));
    }
  }

  // Sorts the entries by key, so that equal keys stand together.
  template <typename TKey>
  void SortEntries(const TKey& key) {
    Order.resize(List.Entries.size());
    for (std::size_t i = 0; i < Order.size(); ++i) Order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(Order.begin(), Order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
  }

  // --- md5sum lists -----------------------------------------------------------

  // The path that an md5sum list's name leads to; nullopt when it is refused.
  std::optional<std::wstring> ResolveName(const TCheckEntry& entry) {
    std::wstring name = List.Text(entry.Name);
    if constexpr (platform::IsWindows) {
      name = WithDelimitersOf(name);
      // Opening "\\server\share\..." can send the user's credentials to the
      // server; "\\.\" and "\\?\" reach devices.
      if (name.size() >= 2 && name[0] == L'\\' && name[1] == L'\\') {
        Refuse(entry.LineNumber);
        return std::nullopt;
      }
    }
    const std::wstring path = IsRootedPath(name) ? name : BaseFolder() + name;
    // Windows resolves "." and ".." in a path as text when it opens it; POSIX
    // through the file system, where "link/.." is the parent of the link's
    // target. The path is opened as md5sum would open it.
    return platform::IsWindows ? ExpandPath(path) : path;
  }

  void GroupMd5sumLines() {
    SortEntries([this](std::size_t i) { return List.Texts.View(List.Entries[i].Name); });
    for (std::size_t i = 0; i < Order.size();) {
      std::size_t end = i + 1;
      const std::string_view name = List.Texts.View(EntryAt(i).Name);
      while (end < Order.size() && List.Texts.View(EntryAt(end).Name) == name) ++end;
      if (std::optional<std::wstring> path = ResolveName(EntryAt(i))) {
        TGroup group;
        group.First = static_cast<std::uint32_t>(i);
        group.Count = static_cast<std::uint32_t>(end - i);
        group.FilesBegin = static_cast<std::uint32_t>(FileRefs.size());
        group.FilesCount = 1;
        FileRefs.push_back(static_cast<std::uint32_t>(Paths.AddPath(*path)));
        Groups.push_back(group);
      }
      i = end;
    }
  }

  // --- hsum lists -------------------------------------------------------------

  // The folder of a folder line on this machine: -root: takes the place of
  // what all the folder lines share, and the delimiters become the host's.
  std::vector<std::wstring> ResolveFolders() {
    std::vector<std::wstring> folders;
    for (const TTextRef folder : List.Folders) folders.push_back(List.Text(folder));
    if (Options.Root && !folders.empty()) {
      std::size_t common = folders[0].size();
      for (const std::wstring& folder : folders) {
        std::size_t same = 0;
        while (same < common && same < folder.size() && folder[same] == folders[0][same]) ++same;
        common = same;
      }
      // Back to the end of a whole folder name.
      while (common > 0 && !IsDelimiterOfAnyStyle(folders[0][common - 1])) --common;
      for (std::wstring& folder : folders) folder = RootFolder() + folder.substr(common);
    }
    for (std::wstring& folder : folders) folder = FolderInStyle(folder);
    return folders;
  }

  // The folders that a folder line stands for. The writer showed each control
  // character as "?", so a folder name with "?" stands for every sub-folder
  // whose name the writer would show so, as a name field does for its files.
  // unlisted is set when a folder on the way could not be listed, so that a
  // folder it may hold is never taken for one that is not there.
  static std::vector<std::wstring> FoldersOnDisk(const std::wstring& shown, bool& unlisted) {
    if (shown.find(L'?') == std::wstring::npos) return {shown};
    const wchar_t delimiter = PathDelimiterOf(HostPathStyle);
    std::size_t start = DrivePart(shown).size();
    while (start < shown.size() && shown[start] == delimiter) ++start;
    std::vector<std::wstring> folders = {shown.substr(0, start)};
    while (start < shown.size()) {
      std::size_t end = shown.find(delimiter, start);
      if (end == std::wstring::npos) end = shown.size();
      const std::wstring name = shown.substr(start, end - start);
      std::vector<std::wstring> next;
      for (const std::wstring& folder : folders) {
        if (name.find(L'?') == std::wstring::npos) {
          next.push_back(folder + name + delimiter);
          continue;
        }
        const TFolderEntries entries = EntriesOf(folder);
        if (!entries.Listed) unlisted = true;
        for (const std::wstring& entry : entries.Folders) {
          if (PrintableText(entry) == name) next.push_back(folder + entry + delimiter);
        }
      }
      folders = std::move(next);
      start = end + 1;
    }
    return folders;
  }

  void GroupHsumLines() {
    // At most one group a line; reserved at once, so that it is never copied.
    Groups.reserve(List.Entries.size());
    // The same folder may stand in several folder lines: one index for each.
    std::map<std::wstring, std::uint32_t> folderIds;
    std::vector<std::uint32_t> idOf;
    for (const std::wstring& folder : ResolveFolders()) {
      const auto id = static_cast<std::uint32_t>(folderIds.size());
      idOf.push_back(folderIds.emplace(folder, id).first->second);
    }
    Folders.resize(folderIds.size());
    for (const auto& [folder, id] : folderIds) Folders[id] = folder;

    const auto key = [&](std::size_t i) {
      const TCheckEntry& entry = List.Entries[i];
      return std::make_pair(idOf[static_cast<std::size_t>(entry.Folder)],
                            List.Texts.View(entry.Name));
    };
    SortEntries(key);
    for (std::size_t i = 0; i < Order.size();) {
      std::size_t end = i + 1;
      while (end < Order.size() && key(Order[end]) == key(Order[i])) ++end;
      TGroup group;
      group.First = static_cast<std::uint32_t>(i);
      group.Count = static_cast<std::uint32_t>(end - i);
      group.Folder = key(Order[i]).first;
      Groups.push_back(group);
      i = end;
    }
    FindGroupFiles(key);
  }

  // Lists each folder once and gives every file the group of lines whose name
  // field the writer would have made of its name. The groups still stand in
  // the order of their keys.
  template <typename TKey>
  void FindGroupFiles(const TKey& key) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;  // group, path
    for (std::uint32_t id = 0; id < Folders.size(); ++id) {
      // The group of lines whose name field the writer would make of name.
      const auto groupOf = [&](const std::wstring& name) -> TGroup* {
        const std::string bytes = ListNameBytes(List, HsumNameFieldOf(name));
        const std::pair<std::uint32_t, std::string_view> wanted(id, bytes);
        const auto group = std::lower_bound(
            Groups.begin(), Groups.end(), wanted,
            [&](const TGroup& g, const auto& k) { return key(Order[g.First]) < k; });
        return group != Groups.end() && key(Order[group->First]) == wanted ? &*group : nullptr;
      };
      const auto unverifiable = [&] {
        for (TGroup& group : Groups) group.Unverifiable |= group.Folder == id;
      };
      bool unlisted = false;
      for (const std::wstring& folder : FoldersOnDisk(Folders[id], unlisted)) {
        TFolderEntries entries = EntriesOf(folder);
        if (!entries.Listed) {
          unverifiable();
          continue;
        }
        for (const std::wstring& name : entries.Folders) {
          if (TGroup* group = groupOf(name)) group->Unverifiable = true;
        }
        for (const std::wstring& name : entries.Files) {
          if (TGroup* group = groupOf(name)) {
            found.emplace_back(static_cast<std::uint32_t>(group - Groups.data()),
                               static_cast<std::uint32_t>(Paths.Add(folder, name)));
          }
        }
      }
      if (unlisted) unverifiable();
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [group, path] : found) {
      if (Groups[group].FilesCount++ == 0) {
        Groups[group].FilesBegin = static_cast<std::uint32_t>(FileRefs.size());
      }
      FileRefs.push_back(path);
    }
  }

  // --- Hashing and verdicts ---------------------------------------------------

  // A file to hash: the group it answers, and its path in Paths.
  struct TJob {
    std::uint32_t Group = 0;
    std::uint32_t Path = 0;
  };

  TFileRun StartRun(const std::vector<TJob>& jobs) {
    return TFileRun([this, &jobs](std::size_t index) { return Paths.Path(jobs[index].Path); },
                    jobs.size(), Options.Workers, State);
  }

  // The hsum lines group by group, in the order of their first lines; each
  // group takes its files as the run hands them back.
  void HashAndReport() {
    std::vector<TJob> jobs;
    for (std::uint32_t g = 0; g < Groups.size(); ++g) {
      for (std::uint32_t i = 0; i < Groups[g].FilesCount; ++i) {
        jobs.push_back({g, FileRefs[Groups[g].FilesBegin + i]});
      }
    }
    TFileRun run = StartRun(jobs);
    const std::int64_t lines = static_cast<std::int64_t>(List.Entries.size());
    std::int64_t position = 0;
    for (std::uint32_t g = 0; g < Groups.size(); ++g) {
      State.ListPosition =
          L" [" + std::to_wstring(++position) + L"/" + std::to_wstring(lines) + L"]";
      PairGroup(g, run, jobs);
      position += static_cast<std::int64_t>(Groups[g].Count) - 1;
    }
    State.ListPosition.clear();
    State.ListLine = 0;
    run.Finish();
  }

  // What hashing a group's file came to, for its later lines.
  struct TGroupResult {
    bool Done = false;
    THashOutcome Outcome = hoHashed;
    bool Missing = false;
    // Why it failed to open: the system's code.
    std::uint32_t ErrorCode = 0;
    std::wstring DigestHex;
  };

  // The md5sum lines of the batch in their order; a group's file is hashed
  // when its first line comes, and its later lines take that result.
  void ReportInListOrder() {
    const std::size_t entries = List.Entries.size();
    std::vector<std::uint32_t> groupOf(entries);
    // A refused name has no group: its line was reported when it was read.
    std::vector<bool> grouped(entries, false);
    for (std::uint32_t g = 0; g < Groups.size(); ++g) {
      for (std::uint32_t i = 0; i < Groups[g].Count; ++i) {
        groupOf[Order[Groups[g].First + i]] = g;
        grouped[Order[Groups[g].First + i]] = true;
      }
    }
    // The groups' files in the order of their first lines, the order in which
    // their lines ask for them.
    std::vector<TJob> jobs;
    for (std::uint32_t g = 0; g < Groups.size(); ++g) {
      jobs.push_back({g, FileRefs[Groups[g].FilesBegin]});
    }
    TFileRun run = StartRun(jobs);
    std::vector<TGroupResult> results(Groups.size());
    for (std::size_t e = 0; e < entries; ++e) {
      const TCheckEntry& entry = List.Entries[e];
      if (!grouped[e]) {
        ReportRefused(entry);
        continue;
      }
      const TGroup& group = Groups[groupOf[e]];
      TGroupResult& result = results[groupOf[e]];
      State.ListLine = entry.LineNumber;
      State.ListPosition =
          L" [" + std::to_wstring(Listed + static_cast<std::int64_t>(e) + 1) + L"]";
      const bool first = !result.Done;
      while (!result.Done && !run.Done()) {
        if (Md5sumLines()) {
          State.ShownName = List.Text(EntryAt(Groups[jobs[run.NextIndex()].Group].First).Name);
        }
        const TFileResult& file = run.HashNext();
        TGroupResult& done = results[jobs[file.Index].Group];
        done.Done = true;
        done.Outcome = file.Outcome;
        done.Missing = file.Outcome == hoOpenFailed && platform::IsNotFound(State.ErrorCode);
        done.ErrorCode = State.ErrorCode;
        done.DigestHex = file.DigestHex;
        if (file.Outcome == hoHashed) run.CountHashed();
      }
      const std::wstring path = FileOf(group, 0);
      if (result.Missing) {
        ReportMissing(path, entry);
      } else if (result.Outcome != hoHashed) {
        if (first) {
          CountUnreadable(entry, path);
        } else {
          ReportUnverifiable(path, entry, FailureReason(result.Outcome, result.ErrorCode));
        }
      } else {
        // A later line of the same file: which file it is must show again.
        ReportSum(DigestMatches(entry.Digest, result.DigestHex), entry, {path, result.DigestHex},
                  !first);
      }
    }
    State.ListPosition.clear();
    State.ListLine = 0;
    run.Finish();
  }

  // A file and its digest, as its sum line shows them.
  struct TShownSum {
    std::wstring Path;
    std::wstring DigestHex;
  };

  // An hsum list's lines of one folder and name field: each file pairs with a
  // line of its digest. A line left over is FAILED where one line meets one
  // file, ambiguous while files are left over too, and missing otherwise. A
  // line that repeats another (a list joined with itself) takes that line's
  // file and verdict, as a name repeated in an md5sum list does.
  void PairGroup(std::uint32_t g, TFileRun& run, const std::vector<TJob>& jobs) {
    const TGroup& group = Groups[g];
    std::vector<std::optional<TShownSum>> paired(group.Count);
    std::size_t filesLeft = 0;
    const bool single = group.FilesCount == 1 && RepeatsItsFirstLine(group);
    State.ListLine = EntryAt(group.First).LineNumber;
    // The group's files, as the run hands them back.
    while (!run.Done() && jobs[run.NextIndex()].Group == g) {
      State.ShownName = Paths.Path(jobs[run.NextIndex()].Path);
      const TFileResult& file = run.HashNext();
      if (file.Outcome != hoHashed) {
        if (single) {
          CountUnreadable(EntryAt(group.First), file.Path);
          const std::wstring reason = FailureReason(file.Outcome, State.ErrorCode);
          for (std::size_t line = 1; line < group.Count; ++line) {
            ReportUnverifiable(file.Path, EntryAt(group.First + line), reason);
          }
          return;
        }
        ++filesLeft;
        continue;
      }
      const TShownSum sum = {file.Path, file.DigestHex};
      std::size_t line = 0;
      while (line < group.Count &&
             (paired[line] || !DigestMatches(EntryAt(group.First + line).Digest, sum.DigestHex))) {
        ++line;
      }
      if (line < group.Count) {
        paired[line] = sum;
        ReportSum(true, EntryAt(group.First + line), sum);
      } else if (single) {
        for (std::size_t repeat = 0; repeat < group.Count; ++repeat) {
          ReportSum(false, EntryAt(group.First + repeat), sum, repeat > 0);
        }
      } else {
        // A file that answers no line of the group: shown, and no verdict;
        // md5sum's lines have none to show it with.
        if (!Md5sumLines()) ShowFileSum(sum, L"");
        ++filesLeft;
      }
      run.CountHashed();
    }
    const std::vector<const TShownSum*> repeated = PairedRepeats(group, paired);
    for (std::size_t line = 0; line < group.Count; ++line) {
      if (paired[line]) continue;
      const TCheckEntry& entry = EntryAt(group.First + line);
      if (!repeated.empty() && repeated[line] != nullptr) {
        ReportSum(true, entry, *repeated[line], true);
      } else if (single) {
        // Reported with the file above.
      } else if (filesLeft > 0) {
        ReportAmbiguous(Shown(group), entry);
      } else if (group.Unverifiable) {
        ReportUnverifiable(Shown(group), entry, std::wstring(UnverifiableReason));
      } else {
        ReportMissing(Shown(group), entry);
      }
    }
  }

  // True when every line of the group repeats its first line, each in a list
  // of its own: the lines of a single file.
  bool RepeatsItsFirstLine(const TGroup& group) const {
    std::set<std::uint32_t> parts;
    for (std::size_t line = 0; line < group.Count; ++line) {
      const TCheckEntry& entry = EntryAt(group.First + line);
      if (entry.Digest != EntryAt(group.First).Digest || !parts.insert(entry.Part).second) {
        return false;
      }
    }
    return true;
  }

  // For each line of the group, the file of a paired line that it repeats,
  // or nullptr: the n-th line of a digest in one part repeats the n-th line
  // of that digest in another, so that two files of one field stay two files.
  // Empty when the group's lines all come from one list, as they mostly do.
  std::vector<const TShownSum*> PairedRepeats(
      const TGroup& group, const std::vector<std::optional<TShownSum>>& paired) const {
    bool severalParts = false;
    for (std::size_t line = 1; line < group.Count && !severalParts; ++line) {
      severalParts = EntryAt(group.First + line).Part != EntryAt(group.First).Part;
    }
    if (!severalParts) return {};
    // Each line's rank among the lines of its part with its digest.
    std::map<std::pair<std::uint32_t, TListDigest>, std::size_t> seen;
    std::vector<std::size_t> rank(group.Count);
    for (std::size_t line = 0; line < group.Count; ++line) {
      const TCheckEntry& entry = EntryAt(group.First + line);
      rank[line] = seen[{entry.Part, entry.Digest}]++;
    }
    // The paired lines by digest and rank; the line itself is never among
    // them, so whatever is found stands in another part.
    std::map<std::pair<TListDigest, std::size_t>, const TShownSum*> pairedByRank;
    for (std::size_t line = 0; line < group.Count; ++line) {
      if (paired[line])
        pairedByRank[{EntryAt(group.First + line).Digest, rank[line]}] = &*paired[line];
    }
    std::vector<const TShownSum*> repeated(group.Count, nullptr);
    for (std::size_t line = 0; line < group.Count; ++line) {
      if (paired[line]) continue;
      const auto found = pairedByRank.find({EntryAt(group.First + line).Digest, rank[line]});
      if (found != pairedByRank.end()) repeated[line] = found->second;
    }
    return repeated;
  }

  // The sum line with its verdict; with showFile, or -q, after the file's
  // line, which the run has not shown just before.
  void ShowFileSum(const TShownSum& sum, const std::wstring& verdict, bool showFile = false) {
    if (State.Quiet || showFile) State.Console.ReplaceLine(ReadingLine(sum.Path));
    State.Console.ReplaceLine(SumLine(sum.DigestHex, verdict));
  }

  // The name that md5sum's lines give the line's file: an md5sum list's name
  // as the list gives it, or the path that hsum's lines show.
  std::wstring ListedName(const TCheckEntry& entry, const std::wstring& shown) const {
    return List.Format == lfMd5sum ? List.Text(entry.Name) : shown;
  }

  // A verdict in md5sum's lines, "<name>: <verdict>"; none with -status.
  void WriteVerdict(const std::wstring& name, std::wstring_view verdict) {
    if (!Options.Status) {
      State.Console.WriteDataLine(CheckedName(name) + L": " + std::wstring(verdict));
    }
  }

  // A file that could not be read, as md5sum reports it: why, on the standard
  // error stream (also with -status), then its verdict.
  void WriteUnreadVerdict(const std::wstring& name, const std::wstring& reason) {
    State.Console.WriteErrorLine(FileErrorLine(name, reason));
    WriteVerdict(name, L"FAILED open or read");
  }

  void ReportSum(bool ok, const TCheckEntry& entry, const TShownSum& sum, bool showFile = false) {
    if (ok) {
      ++Tally.Ok;
    } else {
      ++Tally.Failed;
    }
    if (Md5sumLines()) {
      if (!ok || !State.Quiet) WriteVerdict(ListedName(entry, sum.Path), ok ? L"OK" : L"FAILED");
    } else if (ok) {
      if (!State.Quiet) ShowFileSum(sum, L" OK", showFile);
    } else {
      ShowFileSum(sum, L" FAILED (line " + std::to_wstring(entry.LineNumber) + L")", showFile);
    }
  }

  void ReportMissing(const std::wstring& shown, const TCheckEntry& entry) {
    ++Tally.Missing;
    if (Options.MissingOk) return;
    if (Md5sumLines()) {
      WriteUnreadVerdict(ListedName(entry, shown),
                         FailureReason(hoOpenFailed, platform::eFileNotFound));
      return;
    }
    State.Console.ReplaceLine(
        PadLine(FileLineText(L"Missing file: ", shown, ReadingPathWidth, entry.LineNumber)));
  }

  // A line whose file the run failed to hash, and has said why.
  void CountUnreadable(const TCheckEntry& entry, const std::wstring& path) {
    ++Tally.Unreadable;
    if (Md5sumLines()) WriteVerdict(ListedName(entry, path), L"FAILED open or read");
  }

  // A line whose file could not be verified, though it may be there: it is
  // unreadable, never missing. reason says why, in md5sum's lines.
  void ReportUnverifiable(const std::wstring& shown, const TCheckEntry& entry,
                          const std::wstring& reason) {
    ++Tally.Unreadable;
    if (Md5sumLines()) {
      WriteUnreadVerdict(ListedName(entry, shown), reason);
      return;
    }
    State.Console.ReplaceLine(
        PadLine(FileLineText(L"Error opening file: ", shown, ErrorPathWidth, entry.LineNumber)));
  }

  // A line whose name was refused: hsum's lines reported it as the list was
  // read; in md5sum's, the file could not be read.
  void ReportRefused(const TCheckEntry& entry) {
    if (!Md5sumLines()) return;
    ++Tally.Unreadable;
    WriteUnreadVerdict(List.Text(entry.Name), std::wstring(RefusedPathReason));
  }

  // md5sum's lines have no verdict for a line that files of its name field
  // leave unpaired: none of them has its digest.
  void ReportAmbiguous(const std::wstring& shown, const TCheckEntry& entry) {
    ++Tally.Ambiguous;
    if (Md5sumLines()) {
      WriteVerdict(ListedName(entry, shown), L"FAILED");
      return;
    }
    const std::wstring prefix = L"Ambiguous name: ";
    State.Console.ReplaceLine(PadLine(FileLineText(
        prefix, shown, LineWidth - static_cast<int>(prefix.size()), entry.LineNumber)));
  }

  // md5sum -c's closing warnings (none with -status) and its exit code, in
  // which a rejected line only warns.
  int SummarizeAsMd5sum() {
    State.Console.ClearStatus();
    const std::int64_t mismatched = Tally.Failed + Tally.Ambiguous;
    const std::int64_t unread = Tally.Unreadable + (Options.MissingOk ? 0 : Tally.Missing);
    if (!Options.Status) {
      const auto warn = [this](std::int64_t count, std::wstring_view one, std::wstring_view many) {
        if (count == 0) return;
        State.Console.WriteErrorLine(L"hsum: WARNING: " + std::to_wstring(count) + L" " +
                                     std::wstring(count == 1 ? one : many));
      };
      warn(Rejected, L"line is improperly formatted", L"lines are improperly formatted");
      warn(unread, L"listed file could not be read", L"listed files could not be read");
      warn(mismatched, L"computed checksum did NOT match", L"computed checksums did NOT match");
      if (Options.MissingOk && Tally.Ok == 0) {
        State.Console.WriteErrorLine(FileErrorLine(Options.ListFile, L"no file was verified"));
      }
    }
    return Tally.Ok > 0 && mismatched == 0 && unread == 0 ? 0 : 1;
  }

  int Summarize() {
    if (Md5sumLines()) return SummarizeAsMd5sum();
    WriteTotalLine(State);
    const std::int64_t listed = List.EntryCount;
    // Rejected lines are counted here too: the error stream may have gone
    // where nobody reads it.
    const std::wstring rejected =
        Rejected > 0 ? L", rejected lines " + std::to_wstring(Rejected) : L"";
    State.Console.WriteLine(PadLine(
        L"Listed files: " + std::to_wstring(listed) + L" - OK " + std::to_wstring(Tally.Ok) +
        L", FAILED " + std::to_wstring(Tally.Failed) + L", missing " +
        std::to_wstring(Tally.Missing) + L", unreadable " + std::to_wstring(Tally.Unreadable) +
        L", ambiguous " + std::to_wstring(Tally.Ambiguous) + rejected));
    if (Rejected > static_cast<std::int64_t>(MaxKeptProblems)) {
      State.Console.WriteErrorLine(L"List lines rejected: " + std::to_wstring(Rejected));
    }
    const bool verified = Tally.Ok + Tally.Failed > 0;
    if (!verified && Options.MissingOk) {
      State.Console.WriteLine(Tally.Unreadable > 0 ? L"No listed file could be verified"
                                                   : L"No listed file was found");
    }
    const std::int64_t allowedMissing = Options.MissingOk ? Tally.Missing : 0;
    const bool allOk = Tally.Ok + allowedMissing == listed;
    return verified && allOk && Rejected == 0 ? 0 : 1;
  }

  RunState& State;
  const TCheckOptions& Options;
  TCheckList& List;
  const std::wstring ListPath;
  // The list's folder; the current one for a list on the standard input.
  const std::wstring ListFolder;
  // The entries' indices, sorted so that each group's lines stand together.
  std::vector<std::uint32_t> Order;
  std::vector<TGroup> Groups;
  // hsum lists: the folders of the folder lines, as resolved, by index.
  std::vector<std::wstring> Folders;
  // The groups' files: indices into Paths, each group's together.
  std::vector<std::uint32_t> FileRefs;
  TPathStore Paths;
  TTally Tally;
  std::int64_t Rejected = 0;
  // Lines rejected by the check for their names; Rejected counts them too.
  std::int64_t Refused = 0;
  // md5sum lists: the lines of the batches checked so far.
  std::int64_t Listed = 0;
  std::size_t ProblemsShown = 0;
};

// The list cannot be checked at all: says why, on the standard error stream;
// with md5sum's lines as md5sum -c does, the list named as it was given.
int CannotCheck(RunState& state, const TCheckOptions& options, const std::wstring& listPath,
                const std::wstring& why, const std::wstring& md5sumWhy) {
  if (options.Format == ofHsum) {
    state.Console.WriteErrorLine(L"Cannot check list \"" + listPath + L"\": " + why);
  } else {
    state.Console.WriteErrorLine(FileErrorLine(options.ListFile, md5sumWhy));
  }
  return 1;
}

// What md5sum -c says of a list without a line that it could read.
constexpr std::wstring_view NoSumLines = L"no properly formatted checksum lines found";

}  // namespace

int RunCheck(RunState& state, const TCheckOptions& options) {
  const std::wstring listPath =
      IsStdinPath(options.ListFile) ? options.ListFile : ExpandPath(options.ListFile);
  const TInputName input = NamedInput(listPath);
  std::uint32_t errorCode = 0;
  std::unique_ptr<TStream> file = OpenInput(input, &errorCode);
  if (!file) {
    return CannotCheck(state, options, listPath,
                       IsMissing(listPath) ? L"no such file" : L"not a file that can be read",
                       FailureReason(hoOpenFailed, errorCode));
  }
  state.Quiet = options.Quiet;
  // A list that comes through a pipe names its files from the current
  // folder, as one on the standard input does: the pipe's own folder
  // (/dev/fd for <(command)) holds none of them.
  const std::wstring listFolder =
      input.ToEnd ? AddTrailingDelimiter(ExpandPath(L".")) : FolderPart(listPath);
  TCheckList list;
  TCheck check(state, options, list, listPath, listFolder);
  bool started = false;
  const auto start = [&] {
    if (!started && !check.Md5sumLines()) state.Console.WriteLine(PadLine(check.Heading()));
    started = true;
  };
  // An md5sum list is checked batch by batch as it is read, so that its
  // length costs no memory; an hsum list is read whole.
  state.NotFoundIsMissing = true;
  ReadCheckListInto(list, *file, ListChunkBytes, [&](TCheckList&) {
    start();
    check.ReportProblems();
    check.CheckMd5sumBatch();
    return true;
  });
  state.NotFoundIsMissing = false;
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
  check.ReportProblems();
  if (list.Status == lsNoEntries) {
    return CannotCheck(state, options, listPath, L"no sum lines", std::wstring(NoSumLines));
  }
  return list.Format == lfHsum ? check.RunHsumList() : check.FinishMd5sumList();
}

}  // namespace hsum
