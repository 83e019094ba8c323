// pairing.h - hashes the files of a list's line groups and pairs each line
// with its file, in the order of the list.
#ifndef HSUM_CHECK_PAIRING_H_
#define HSUM_CHECK_PAIRING_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/checkmode.h"
#include "check/groups.h"
#include "check/verdict.h"
#include "lists/checklist.h"
#include "run/filerun.h"
#include "run/runstate.h"

namespace hsum {

// The pairing of one hsum name field's lines with the field's files by
// digest, each file used once. A line left over is FAILED where one line
// meets one file, ambiguous while any file has the field (it stands for
// several files, and the one there may have taken the place of the line's),
// and missing only when no file has it or a file there has the line's
// digest, so that its content is not lost. A line that repeats another (a list joined with itself)
// takes that line's file and verdict, as a name repeated in an md5sum list does. Decides each
// line's verdict once: as the files come (Take), then for the lines that no file took (Rest).
class TFieldPairing {
 public:
  // lines: the field's list lines, in the list's order; files: how many
  // files the field has here; unverifiable: files of it may be there that
  // could not be listed (TGroup.Unverifiable); shown: the field as the lines
  // about it show it.
  TFieldPairing(std::vector<const TCheckEntry*> lines, std::size_t files, bool unverifiable,
                std::wstring shown);

  // What one of the field's files decides: the verdicts of the lines it
  // settles, and whether it was hashed and answers no line, so that its sum
  // shows without a verdict.
  struct TTaken {
    std::vector<TLineVerdict> Verdicts;
    bool Unanswered = false;
  };
  TTaken Take(const TFileResult& file);

  // After the field's last file: the verdicts of the lines not yet decided,
  // in the list's order.
  std::vector<TLineVerdict> Rest() const;

 private:
  bool RepeatsItsFirstLine() const;
  std::vector<const TShownSum*> PairedRepeats() const;
  // True when a file paired with one of the lines has the entry's digest.
  bool HasPairedSum(const TCheckEntry& entry) const;

  const std::vector<const TCheckEntry*> Lines;
  const std::size_t Files;
  const bool Unverifiable;
  const std::wstring Shown;
  // One line meets one file, whose every line repeats the first.
  const bool Single;
  // The file that each line paired with, and whether its verdict is given.
  std::vector<std::optional<TShownSum>> Paired;
  std::vector<bool> Decided;
  // Files that answered no line, or could not be read.
  std::size_t FilesLeft = 0;
};

// The verdict of an md5sum list's line, whose file the run handed back as
// file: first tells whether it is the first line of that name, whose file
// the run has just shown.
TLineVerdict Md5sumLineVerdict(const TCheckEntry& entry, const TFileResult& file, bool first);

// Runs the groups' files through a file run (the run's workers hash ahead)
// and hands the verdict of every line to the verdicts, in the list's order.
// Holds how many of an md5sum list's lines earlier batches checked, for the
// place in the list that the progress line shows.
class TLinePairing {
 public:
  TLinePairing(RunState& state, const TCheckOptions& options, const TCheckList& list,
               TVerdicts& verdicts)
      : State(state), Options(options), List(list), Verdicts(verdicts) {}

  // An hsum list's groups, in the order of their first lines: each group's
  // lines pair with its files by digest, each file used once.
  void PairHsumGroups(const TLineGroups& groups);

  // A batch of an md5sum list's lines, in their order: a group's file is
  // hashed when its first line comes, and its later lines take that result.
  void PairMd5sumBatch(const TLineGroups& groups);

 private:
  // A file to hash: the group it answers, and its path in the groups' paths.
  struct TJob {
    std::uint32_t Group = 0;
    std::uint32_t Path = 0;
  };

  TFileRun StartRun(const TLineGroups& groups, const std::vector<TJob>& jobs);
  // place is the group's place in the list, for the progress line.
  void PairGroup(const TLineGroups& groups, std::uint32_t g, TFileRun& run,
                 const std::vector<TJob>& jobs, const std::wstring& place);

  RunState& State;
  const TCheckOptions& Options;
  const TCheckList& List;
  TVerdicts& Verdicts;
  // md5sum lists: the lines of the batches checked so far.
  std::int64_t Listed = 0;
};

}  // namespace hsum

#endif  // HSUM_CHECK_PAIRING_H_
