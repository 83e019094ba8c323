// pairing.h - hashes the files of a list's line groups and pairs each line
// with its file, in the order of the list.
#ifndef HSUM_CHECK_PAIRING_H_
#define HSUM_CHECK_PAIRING_H_

#include <cstdint>
#include <memory>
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

  // Starts hashing the files that the first entries of an md5sum batch name
  // while the rest of the batch is read, with workers only; the batch's
  // pairing takes them up. Their groups, in the order of their first lines,
  // are the first groups of the whole batch.
  void StartMd5sumHead(const TMd5sumNames& names, std::size_t entries);

  // A batch of an md5sum list's lines, in their order: a group's file is
  // hashed when its first line comes, and its later lines take that result.
  void PairMd5sumBatch(const TLineGroups& groups);

 private:
  // A file to hash: the group it answers, and its path in the groups' paths.
  struct TJob {
    std::uint32_t Group = 0;
    std::uint32_t Path = 0;
  };

  // The files of the first lines of a batch, hashed ahead of the rest.
  struct THead {
    explicit THead(const TCheckList& list) : Groups(list) {}
    TLineGroups Groups;
    std::vector<TJob> Jobs;
    std::optional<TFileRun> Run;
  };

  TFileRun StartRun(const TLineGroups& groups, const std::vector<TJob>& jobs);
  void PairGroup(const TLineGroups& groups, std::uint32_t g, TFileRun& run,
                 const std::vector<TJob>& jobs);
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
  // md5sum lists: the head of the batch being read, once started.
  std::unique_ptr<THead> Head;
};

}  // namespace hsum

#endif  // HSUM_CHECK_PAIRING_H_
