// verdict.h - the verdict of each list line, as hsum's lines or md5sum -c's
// show it, and the count of the verdicts that ends a check.
#ifndef HSUM_CHECK_VERDICT_H_
#define HSUM_CHECK_VERDICT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/checkmode.h"
#include "lists/checklist.h"
#include "run/runstate.h"

namespace hsum {

// A file and its digest, as its sum line shows them.
struct TShownSum {
  std::wstring Path;
  std::wstring DigestHex;
};

// What a list line comes to, as the pairing decides it.
enum TLineVerdictKind {
  vkOk,            // its file has its digest
  vkFailed,        // its one file has another digest
  vkMissing,       // no file of its name is there
  vkUnreadable,    // its file could not be read, and the run has said why
  vkUnverifiable,  // a file of its name may be there but cannot be verified
  vkAmbiguous,     // files of its name field are left over, none with its digest
  vkRefused,       // its name was refused when the list was read
};

// The verdict of one list line.
struct TLineVerdict {
  TLineVerdictKind Kind = vkOk;
  const TCheckEntry* Entry = nullptr;
  // vkOk, vkFailed: the file and its digest. Otherwise Sum.Path is the file
  // as the line's report shows it, and the digest is empty.
  TShownSum Sum;
  // vkOk, vkFailed: the file's lines do not stand just above the verdict's,
  // so they show once more.
  bool ShowFile = false;
  // vkUnverifiable: why, for md5sum's lines.
  std::wstring Reason;
};

// A file that no list line names: its path, its name in md5sum's lines, and
// its digest once hashed (empty when it was not hashed or could not be read).
struct TNewFile {
  std::wstring Path;
  std::wstring Name;
  std::wstring DigestHex;
};

// Reports the verdict of each list line and of each list line that could not
// be read, and ends the check with their count and its exit code. Holds the
// count of each verdict and of the rejected lines.
class TVerdicts {
 public:
  // The list's modification time is looked at here, once: a file that
  // fails is told damaged when both its times are earlier.
  TVerdicts(RunState& state, const TCheckOptions& options, const TCheckList& list);

  // md5sum -c's lines rather than hsum's.
  bool Md5sumLines() const { return Options.Format != ofHsum; }

  // The list lines that could not be read and are not reported yet, on the
  // standard error stream (md5sum -c only counts them, in its warning); then
  // the count of rejected lines takes them in.
  void ReportProblemsAndCountRejected();

  // A line whose name is refused: reported here, or with md5sum's lines in
  // its turn (ReportRefused), as a file that could not be read.
  void Refuse(std::int64_t lineNumber);

  // Reports the verdict of a list line, in the list's order: one verdict for
  // each line.
  void Report(const TLineVerdict& verdict);

  // A file that answers no line: its sum line without a verdict; md5sum's
  // lines have none to show it with.
  void ShowUnanswered(const TShownSum& sum);
  // True while a missing line waits for ReportMovedAndNew.
  bool MissingDeferred() const { return !Deferred.empty(); }
  // With NewFiles, after every line: each missing line in the list's order,
  // moved where exactly one of files has its digest and no other missing
  // line has it, else missing; then every file not moved to as new, in the
  // order of files.
  void ReportMovedAndNew(const std::vector<TNewFile>& files);

  // The closing lines: the total line and the count of the listed files by
  // verdict, or md5sum -c's warnings. Returns the exit code.
  int Summarize();

 private:
  // The sum line of the line's file with OK or FAILED; with showFile, or -q,
  // after the file's line, which the run has not shown just before. A FAILED
  // line names the file and the sum that the list gives it: "FAILED (line
  // n): <path>, listed <sum>". A file that fails, whose times are both
  // earlier than the list's, changed in content alone, the mark of damage:
  // the line goes on with ": content changed but not its time: damaged?";
  // one changed later says so. A list without a time of its own (a pipe)
  // says neither.
  void ReportSum(bool ok, const TCheckEntry& entry, const TShownSum& sum, bool showFile);
  // A line whose file is not there: shown names the file. With NewFiles the
  // line waits for ReportMovedAndNew, since its file may have moved.
  void ReportMissing(const std::wstring& shown, const TCheckEntry& entry);
  // A line whose file the run failed to hash, and has said why.
  void CountUnreadable(const TCheckEntry& entry, const std::wstring& path);
  // A line whose file could not be verified, though it may be there: it is
  // unreadable, never missing. reason says why, in md5sum's lines.
  void ReportUnverifiable(const std::wstring& shown, const TCheckEntry& entry,
                          const std::wstring& reason);
  // A line whose name was refused: hsum's lines reported it as the list was
  // read; in md5sum's, the file could not be read.
  void ReportRefused(const TCheckEntry& entry);
  // A line that files of its name field leave unpaired while none of them has
  // its digest.
  void ReportAmbiguous(const std::wstring& shown, const TCheckEntry& entry);

  // How many list lines were found OK, and how many not, by kind.
  struct TTally {
    std::int64_t Ok = 0;
    std::int64_t Failed = 0;
    // Of the failed, those whose times did not change.
    std::int64_t Damaged = 0;
    std::int64_t Missing = 0;
    std::int64_t Unreadable = 0;
    std::int64_t Ambiguous = 0;
    std::int64_t Moved = 0;
    std::int64_t New = 0;
  };

  // A missing line, kept until the new files are known: its number, the file
  // as "Missing file: " shows it, its digest and its name in md5sum's lines.
  struct TMissingLine {
    std::int64_t LineNumber = 0;
    std::wstring Shown;
    TListDigest Digest{};
    std::wstring Name;
  };

  void ShowMissing(const TMissingLine& line);
  void ShowMoved(const TMissingLine& line, const TNewFile& file);
  void ShowNew(const TNewFile& file);

  // How a failed file's times compare with the list's.
  enum TFailedTimes { ftUnknown, ftUnchanged, ftChangedLater };
  TFailedTimes TimesOf(const std::wstring& path) const;
  void ShowFileSum(const TShownSum& sum, const std::wstring& verdict, bool showFile);
  // The file's "Reading file: " line once more, with showFile or -q, where
  // the run has not shown it just before.
  void ShowReadingAgain(const std::wstring& path, bool showFile);
  std::wstring ListedName(const TCheckEntry& entry, const std::wstring& shown) const;
  void WriteVerdict(const std::wstring& name, std::wstring_view verdict);
  void WriteUnreadVerdict(const std::wstring& name, const std::wstring& reason);
  int SummarizeAsMd5sum();

  RunState& State;
  const TCheckOptions& Options;
  const TCheckList& List;
  // The list file's modification time; nullopt for a list that comes
  // through a pipe.
  std::optional<std::int64_t> ListTime;
  TTally Tally;
  std::int64_t Rejected = 0;
  // Lines rejected by the check for their names; Rejected counts them too.
  std::int64_t Refused = 0;
  std::size_t ProblemsShown = 0;
  // With NewFiles: the missing lines, in the order reported.
  std::vector<TMissingLine> Deferred;
};

}  // namespace hsum

#endif  // HSUM_CHECK_VERDICT_H_
