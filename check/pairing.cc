// pairing.cc - pairing a list's lines with the files hashed for them.
#include "check/pairing.h"

#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace hsum {
namespace {

// Why an hsum list's line could not be verified though a file of its name may
// be there: its folder cannot be listed, or a folder has the name now.
constexpr std::wstring_view UnverifiableReason = L"Cannot be verified";

// What hashing a group's file came to, for its later lines.
struct TGroupResult {
  bool Done = false;
  TFileResult File;
};

// A verdict of the kind for entry's line, about the file as sum shows it.
TLineVerdict LineVerdict(TLineVerdictKind kind, const TCheckEntry& entry, TShownSum sum,
                         bool showFile = false, std::wstring reason = L"") {
  TLineVerdict verdict;
  verdict.Kind = kind;
  verdict.Entry = &entry;
  verdict.Sum = std::move(sum);
  verdict.ShowFile = showFile;
  verdict.Reason = std::move(reason);
  return verdict;
}

}  // namespace

TFileRun TLinePairing::StartRun(const TLineGroups& groups, const std::vector<TJob>& jobs) {
  return TFileRun([&groups, &jobs](std::size_t index) { return groups.Path(jobs[index].Path); },
                  jobs.size(), Options.Workers, State);
}

void TLinePairing::PairHsumGroups(const TLineGroups& groups) {
  std::vector<TJob> jobs;
  for (std::uint32_t g = 0; g < groups.Count(); ++g) {
    for (std::uint32_t i = 0; i < groups[g].FilesCount; ++i) {
      jobs.push_back({g, groups.FileRef(groups[g], i)});
    }
  }
  TFileRun run = StartRun(groups, jobs);
  const std::int64_t lines = static_cast<std::int64_t>(List.Entries.size());
  std::int64_t position = 0;
  for (std::uint32_t g = 0; g < groups.Count(); ++g) {
    const std::wstring place =
        L" [" + std::to_wstring(++position) + L"/" + std::to_wstring(lines) + L"]";
    PairGroup(groups, g, run, jobs, place);
    position += static_cast<std::int64_t>(groups[g].Count) - 1;
  }
  run.Finish();
}

void TLinePairing::PairMd5sumBatch(const TLineGroups& groups) {
  const std::size_t entries = List.Entries.size();
  std::vector<std::uint32_t> groupOf(entries);
  // A refused name has no group: its line was reported when it was read.
  std::vector<bool> grouped(entries, false);
  for (std::uint32_t g = 0; g < groups.Count(); ++g) {
    for (std::uint32_t i = 0; i < groups[g].Count; ++i) {
      groupOf[groups.EntryIndex(groups[g].First + i)] = g;
      grouped[groups.EntryIndex(groups[g].First + i)] = true;
    }
  }
  // The groups' files in the order of their first lines, the order in which
  // their lines ask for them.
  std::vector<TJob> jobs;
  for (std::uint32_t g = 0; g < groups.Count(); ++g) {
    jobs.push_back({g, groups.FileRef(groups[g], 0)});
  }
  TFileRun run = StartRun(groups, jobs);
  std::vector<TGroupResult> results(groups.Count());
  for (std::size_t e = 0; e < entries; ++e) {
    const TCheckEntry& entry = List.Entries[e];
    if (!grouped[e]) {
      Verdicts.Report(LineVerdict(vkRefused, entry, {L"", L""}));
      continue;
    }
    TGroupResult& result = results[groupOf[e]];
    // A file not there is this line's to report as missing.
    TReportContext context;
    context.ListLine = entry.LineNumber;
    context.ListPosition =
        L" [" + std::to_wstring(Listed + static_cast<std::int64_t>(e) + 1) + L"]";
    context.NotFoundIsMissing = true;
    const bool first = !result.Done;
    while (!result.Done && !run.Done()) {
      if (Verdicts.Md5sumLines()) {
        context.ShownName =
            List.Text(groups.EntryAt(groups[jobs[run.NextIndex()].Group].First).Name);
      }
      const TFileResult& file = run.HashAndShowNext(context);
      TGroupResult& done = results[jobs[file.Index].Group];
      done.Done = true;
      done.File = file;
      if (file.Outcome == hoHashed) run.CountHashed();
    }
    Verdicts.Report(Md5sumLineVerdict(entry, result.File, first));
  }
  run.Finish();
  Listed += static_cast<std::int64_t>(entries);
}

// An hsum list's lines of one folder and name field, paired with the files
// of that field as the run hands them back.
void TLinePairing::PairGroup(const TLineGroups& groups, std::uint32_t g, TFileRun& run,
                             const std::vector<TJob>& jobs, const std::wstring& place) {
  const TGroup& group = groups[g];
  std::vector<const TCheckEntry*> lines;
  for (std::size_t line = 0; line < group.Count; ++line) {
    lines.push_back(&groups.EntryAt(group.First + line));
  }
  TFieldPairing field(std::move(lines), group.FilesCount, group.Unverifiable, groups.Shown(group));
  TReportContext context;
  context.ListLine = groups.EntryAt(group.First).LineNumber;
  context.ListPosition = place;
  while (!run.Done() && jobs[run.NextIndex()].Group == g) {
    context.ShownName = groups.Path(jobs[run.NextIndex()].Path);
    const TFileResult& file = run.HashAndShowNext(context);
    const TFieldPairing::TTaken taken = field.Take(file);
    for (const TLineVerdict& verdict : taken.Verdicts) Verdicts.Report(verdict);
    if (taken.Unanswered) Verdicts.ShowUnanswered({file.Path, file.DigestHex});
    if (file.Outcome == hoHashed) run.CountHashed();
  }
  for (const TLineVerdict& verdict : field.Rest()) Verdicts.Report(verdict);
}

TLineVerdict Md5sumLineVerdict(const TCheckEntry& entry, const TFileResult& file, bool first) {
  if (file.Outcome == hoOpenFailed && platform::IsNotFound(file.ErrorCode)) {
    return LineVerdict(vkMissing, entry, {file.Path, L""});
  }
  if (file.Outcome != hoHashed) {
    if (first) return LineVerdict(vkUnreadable, entry, {file.Path, L""});
    return LineVerdict(vkUnverifiable, entry, {file.Path, L""}, false,
                       FailureReason(file.Outcome, file.ErrorCode));
  }
  // A later line of the same file: which file it is must show again.
  return LineVerdict(DigestMatches(entry.Digest, file.DigestHex) ? vkOk : vkFailed, entry,
                     {file.Path, file.DigestHex}, !first);
}

TFieldPairing::TFieldPairing(std::vector<const TCheckEntry*> lines, std::size_t files,
                             bool unverifiable, std::wstring shown)
    : Lines(std::move(lines)),
      Files(files),
      Unverifiable(unverifiable),
      Shown(std::move(shown)),
      Single(files == 1 && RepeatsItsFirstLine()),
      Paired(Lines.size()),
      Decided(Lines.size(), false) {}

TFieldPairing::TTaken TFieldPairing::Take(const TFileResult& file) {
  TTaken taken;
  if (file.Outcome != hoHashed) {
    if (!Single) {
      ++FilesLeft;
      return taken;
    }
    // The run has said why; a repeat of the line cannot be verified either.
    taken.Verdicts.push_back(LineVerdict(vkUnreadable, *Lines[0], {file.Path, L""}));
    const std::wstring reason = FailureReason(file.Outcome, file.ErrorCode);
    for (std::size_t line = 1; line < Lines.size(); ++line) {
      taken.Verdicts.push_back(
          LineVerdict(vkUnverifiable, *Lines[line], {file.Path, L""}, false, reason));
    }
    Decided.assign(Lines.size(), true);
    return taken;
  }
  const TShownSum sum = {file.Path, file.DigestHex};
  std::size_t line = 0;
  while (line < Lines.size() &&
         (Decided[line] || !DigestMatches(Lines[line]->Digest, sum.DigestHex))) {
    ++line;
  }
  if (line < Lines.size()) {
    Paired[line] = sum;
    Decided[line] = true;
    taken.Verdicts.push_back(LineVerdict(vkOk, *Lines[line], sum));
  } else if (Single) {
    for (std::size_t repeat = 0; repeat < Lines.size(); ++repeat) {
      taken.Verdicts.push_back(LineVerdict(vkFailed, *Lines[repeat], sum, repeat > 0));
    }
    Decided.assign(Lines.size(), true);
  } else {
    taken.Unanswered = true;
    ++FilesLeft;
  }
  return taken;
}

std::vector<TLineVerdict> TFieldPairing::Rest() const {
  const std::vector<const TShownSum*> repeated = PairedRepeats();
  std::vector<TLineVerdict> verdicts;
  for (std::size_t line = 0; line < Lines.size(); ++line) {
    if (Decided[line]) continue;
    const TCheckEntry& entry = *Lines[line];
    if (!repeated.empty() && repeated[line] != nullptr) {
      verdicts.push_back(LineVerdict(vkOk, entry, *repeated[line], true));
    } else if (FilesLeft > 0 || (Files > 0 && !HasPairedSum(entry))) {
      verdicts.push_back(LineVerdict(vkAmbiguous, entry, {Shown, L""}));
    } else if (Unverifiable) {
      verdicts.push_back(LineVerdict(vkUnverifiable, entry, {Shown, L""}, false,
                                     std::wstring(UnverifiableReason)));
    } else {
      verdicts.push_back(LineVerdict(vkMissing, entry, {Shown, L""}));
    }
  }
  return verdicts;
}

bool TFieldPairing::HasPairedSum(const TCheckEntry& entry) const {
  for (const std::optional<TShownSum>& sum : Paired) {
    if (sum && DigestMatches(entry.Digest, sum->DigestHex)) return true;
  }
  return false;
}

// True when every line repeats the first, each in a list of its own: the
// lines of a single file.
bool TFieldPairing::RepeatsItsFirstLine() const {
  std::set<std::uint32_t> parts;
  for (const TCheckEntry* entry : Lines) {
    if (entry->Digest != Lines[0]->Digest || !parts.insert(entry->Part).second) return false;
  }
  return true;
}

// For each line, the file of a paired line that it repeats, or nullptr: the
// n-th line of a digest in one part repeats the n-th line of that digest in
// another, so that two files of one field stay two files. Empty when the
// lines all come from one list, as they mostly do.
std::vector<const TShownSum*> TFieldPairing::PairedRepeats() const {
  bool severalParts = false;
  for (std::size_t line = 1; line < Lines.size() && !severalParts; ++line) {
    severalParts = Lines[line]->Part != Lines[0]->Part;
  }
  if (!severalParts) return {};
  // Each line's rank among the lines of its part with its digest.
  std::map<std::pair<std::uint32_t, TListDigest>, std::size_t> seen;
  std::vector<std::size_t> rank(Lines.size());
  for (std::size_t line = 0; line < Lines.size(); ++line) {
    rank[line] = seen[{Lines[line]->Part, Lines[line]->Digest}]++;
  }
  // The paired lines by digest and rank; the line itself is never among
  // them, so whatever is found stands in another part.
  std::map<std::pair<TListDigest, std::size_t>, const TShownSum*> pairedByRank;
  for (std::size_t line = 0; line < Lines.size(); ++line) {
    if (Paired[line]) pairedByRank[{Lines[line]->Digest, rank[line]}] = &*Paired[line];
  }
  std::vector<const TShownSum*> repeated(Lines.size(), nullptr);
  for (std::size_t line = 0; line < Lines.size(); ++line) {
    if (Paired[line]) continue;
    const auto found = pairedByRank.find({Lines[line]->Digest, rank[line]});
    if (found != pairedByRank.end()) repeated[line] = found->second;
  }
  return repeated;
}

}  // namespace hsum
