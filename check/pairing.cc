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
  THashOutcome Outcome = hoHashed;
  bool Missing = false;
  // Why it failed to open: the system's code.
  std::uint32_t ErrorCode = 0;
  std::wstring DigestHex;
};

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
    State.ListPosition = L" [" + std::to_wstring(++position) + L"/" + std::to_wstring(lines) + L"]";
    PairGroup(groups, g, run, jobs);
    position += static_cast<std::int64_t>(groups[g].Count) - 1;
  }
  State.ListPosition.clear();
  State.ListLine = 0;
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
      Verdicts.ReportRefused(entry);
      continue;
    }
    const TGroup& group = groups[groupOf[e]];
    TGroupResult& result = results[groupOf[e]];
    State.ListLine = entry.LineNumber;
    State.ListPosition = L" [" + std::to_wstring(Listed + static_cast<std::int64_t>(e) + 1) + L"]";
    const bool first = !result.Done;
    while (!result.Done && !run.Done()) {
      if (Verdicts.Md5sumLines()) {
        State.ShownName = List.Text(groups.EntryAt(groups[jobs[run.NextIndex()].Group].First).Name);
      }
      const TFileResult& file = run.HashAndShowNext();
      TGroupResult& done = results[jobs[file.Index].Group];
      done.Done = true;
      done.Outcome = file.Outcome;
      done.Missing = file.Outcome == hoOpenFailed && platform::IsNotFound(file.ErrorCode);
      done.ErrorCode = file.ErrorCode;
      done.DigestHex = file.DigestHex;
      if (file.Outcome == hoHashed) run.CountHashed();
    }
    const std::wstring path = groups.FileOf(group, 0);
    if (result.Missing) {
      Verdicts.ReportMissing(path, entry);
    } else if (result.Outcome != hoHashed) {
      if (first) {
        Verdicts.CountUnreadable(entry, path);
      } else {
        Verdicts.ReportUnverifiable(path, entry, FailureReason(result.Outcome, result.ErrorCode));
      }
    } else {
      // A later line of the same file: which file it is must show again.
      Verdicts.ReportSum(DigestMatches(entry.Digest, result.DigestHex), entry,
                         {path, result.DigestHex}, !first);
    }
  }
  State.ListPosition.clear();
  State.ListLine = 0;
  run.Finish();
  Listed += static_cast<std::int64_t>(entries);
}

// An hsum list's lines of one folder and name field: each file pairs with a
// line of its digest. A line left over is FAILED where one line meets one
// file, ambiguous while any file has the field (it stands for several files,
// and the one there may have taken the place of the line's), and missing
// only when no file has it or a file there has the line's digest, so that
// its content is not lost. A
// line that repeats another (a list joined with itself) takes that line's
// file and verdict, as a name repeated in an md5sum list does.
void TLinePairing::PairGroup(const TLineGroups& groups, std::uint32_t g, TFileRun& run,
                             const std::vector<TJob>& jobs) {
  const TGroup& group = groups[g];
  const auto entryAt = [&](std::size_t line) -> const TCheckEntry& {
    return groups.EntryAt(group.First + line);
  };
  std::vector<std::optional<TShownSum>> paired(group.Count);
  std::size_t filesLeft = 0;
  const bool single = group.FilesCount == 1 && RepeatsItsFirstLine(groups, group);
  State.ListLine = entryAt(0).LineNumber;
  // The group's files, as the run hands them back.
  while (!run.Done() && jobs[run.NextIndex()].Group == g) {
    State.ShownName = groups.Path(jobs[run.NextIndex()].Path);
    const TFileResult& file = run.HashAndShowNext();
    if (file.Outcome != hoHashed) {
      if (single) {
        Verdicts.CountUnreadable(entryAt(0), file.Path);
        const std::wstring reason = FailureReason(file.Outcome, file.ErrorCode);
        for (std::size_t line = 1; line < group.Count; ++line) {
          Verdicts.ReportUnverifiable(file.Path, entryAt(line), reason);
        }
        return;
      }
      ++filesLeft;
      continue;
    }
    const TShownSum sum = {file.Path, file.DigestHex};
    std::size_t line = 0;
    while (line < group.Count &&
           (paired[line] || !DigestMatches(entryAt(line).Digest, sum.DigestHex))) {
      ++line;
    }
    if (line < group.Count) {
      paired[line] = sum;
      Verdicts.ReportSum(true, entryAt(line), sum);
    } else if (single) {
      for (std::size_t repeat = 0; repeat < group.Count; ++repeat) {
        Verdicts.ReportSum(false, entryAt(repeat), sum, repeat > 0);
      }
    } else {
      Verdicts.ShowUnanswered(sum);
      ++filesLeft;
    }
    run.CountHashed();
  }
  const std::vector<const TShownSum*> repeated = PairedRepeats(groups, group, paired);
  for (std::size_t line = 0; line < group.Count; ++line) {
    if (paired[line]) continue;
    const TCheckEntry& entry = entryAt(line);
    if (!repeated.empty() && repeated[line] != nullptr) {
      Verdicts.ReportSum(true, entry, *repeated[line], true);
    } else if (single) {
      // Reported with the file above.
    } else if (filesLeft > 0 || (group.FilesCount > 0 && !HasPairedSum(paired, entry))) {
      Verdicts.ReportAmbiguous(groups.Shown(group), entry);
    } else if (group.Unverifiable) {
      Verdicts.ReportUnverifiable(groups.Shown(group), entry, std::wstring(UnverifiableReason));
    } else {
      Verdicts.ReportMissing(groups.Shown(group), entry);
    }
  }
}

// True when a file paired with a line of the group has the entry's digest.
bool TLinePairing::HasPairedSum(const std::vector<std::optional<TShownSum>>& paired,
                                const TCheckEntry& entry) {
  for (const std::optional<TShownSum>& sum : paired) {
    if (sum && DigestMatches(entry.Digest, sum->DigestHex)) return true;
  }
  return false;
}

// True when every line of the group repeats its first line, each in a list
// of its own: the lines of a single file.
bool TLinePairing::RepeatsItsFirstLine(const TLineGroups& groups, const TGroup& group) {
  std::set<std::uint32_t> parts;
  for (std::size_t line = 0; line < group.Count; ++line) {
    const TCheckEntry& entry = groups.EntryAt(group.First + line);
    if (entry.Digest != groups.EntryAt(group.First).Digest || !parts.insert(entry.Part).second) {
      return false;
    }
  }
  return true;
}

// For each line of the group, the file of a paired line that it repeats,
// or nullptr: the n-th line of a digest in one part repeats the n-th line
// of that digest in another, so that two files of one field stay two files.
// Empty when the group's lines all come from one list, as they mostly do.
std::vector<const TShownSum*> TLinePairing::PairedRepeats(
    const TLineGroups& groups, const TGroup& group,
    const std::vector<std::optional<TShownSum>>& paired) {
  const auto entryAt = [&](std::size_t line) -> const TCheckEntry& {
    return groups.EntryAt(group.First + line);
  };
  bool severalParts = false;
  for (std::size_t line = 1; line < group.Count && !severalParts; ++line) {
    severalParts = entryAt(line).Part != entryAt(0).Part;
  }
  if (!severalParts) return {};
  // Each line's rank among the lines of its part with its digest.
  std::map<std::pair<std::uint32_t, TListDigest>, std::size_t> seen;
  std::vector<std::size_t> rank(group.Count);
  for (std::size_t line = 0; line < group.Count; ++line) {
    rank[line] = seen[{entryAt(line).Part, entryAt(line).Digest}]++;
  }
  // The paired lines by digest and rank; the line itself is never among
  // them, so whatever is found stands in another part.
  std::map<std::pair<TListDigest, std::size_t>, const TShownSum*> pairedByRank;
  for (std::size_t line = 0; line < group.Count; ++line) {
    if (paired[line]) pairedByRank[{entryAt(line).Digest, rank[line]}] = &*paired[line];
  }
  std::vector<const TShownSum*> repeated(group.Count, nullptr);
  for (std::size_t line = 0; line < group.Count; ++line) {
    if (paired[line]) continue;
    const auto found = pairedByRank.find({entryAt(line).Digest, rank[line]});
    if (found != pairedByRank.end()) repeated[line] = found->second;
  }
  return repeated;
}

}  // namespace hsum
