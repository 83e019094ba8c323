// pairing.h - hashes the files of a list's line groups and pairs each line
// with its file, in the order of the list.
#ifndef HSUM_CHECK_PAIRING_H_
#define HSUM_CHECK_PAIRING_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "check/checkmode.h"
#include "check/groups.h"
#include "check/verdict.h"
#include "lists/checklist.h"
#include "run/filerun.h"
#include "run/runstate.h"

namespace hsum {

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
  void PairGroup(const TLineGroups& groups, std::uint32_t g, TFileRun& run,
                 const std::vector<TJob>& jobs);
  static bool HasPairedSum(const std::vector<std::optional<TShownSum>>& paired,
                           const TCheckEntry& entry);
  static bool RepeatsItsFirstLine(const TLineGroups& groups, const TGroup& group);
  static std::vector<const TShownSum*> PairedRepeats(
      const TLineGroups& groups, const TGroup& group,
      const std::vector<std::optional<TShownSum>>& paired);

  RunState& State;
  const TCheckOptions& Options;
  const TCheckList& List;
  TVerdicts& Verdicts;
  // md5sum lists: the lines of the batches checked so far.
  std::int64_t Listed = 0;
};

}  // namespace hsum

#endif  // HSUM_CHECK_PAIRING_H_
