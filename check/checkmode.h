// checkmode.h - verifies a sum list: hsum's own or md5sum's (-check:<list>).
//
// Every file that the list names is hashed (each one once) and its digest
// compared with the list's. The lines are those of a run, the sum line
// carrying the verdict, in the order of the list; or, for scripts, the lines
// and warnings of md5sum -c.
//
// The check/ folder holds the check of a list: this driver, the names of
// md5sum lines (names.h), an hsum list's folders on this machine (folders.h),
// the groups of lines that one name answers for (groups.h), the pairing of
// lines with files (pairing.h) and the verdicts (verdict.h).
#ifndef HSUM_CHECK_CHECKMODE_H_
#define HSUM_CHECK_CHECKMODE_H_

#include <optional>
#include <string>

#include "run/runstate.h"
#include "targets/findfiles.h"

namespace hsum {

struct TCheckOptions {
  // The list file, as given.
  std::wstring CheckedList;
  // -q: files that are OK leave no lines.
  bool Quiet = false;
  // -missingok: a listed file that does not exist is passed over in silence.
  bool MissingOk = false;
  // -root:<folder>: hsum lists: takes the place of the folder that all the
  // list's folder lines have in common; md5sum lists: the folder that relative
  // names start from, instead of the list's own.
  std::optional<std::wstring> Root;
  // Worker threads, as for a run; 1 hashes one file after the other.
  int Workers = 1;
  // ofHsum: hsum's lines. Otherwise md5sum -c's: "<name>: OK", "<name>:
  // FAILED" or "<name>: FAILED open or read" on the standard output (which
  // the run must keep plain: RunState.PlainOutput), why a file could not be
  // read and the closing warnings on the standard error stream.
  TOutputFormat Format = ofHsum;
  // With md5sum's lines: none on the standard output (md5sum's --status).
  bool Status = false;
  // -new: the files that a run over the list's folder (-root:, else the
  // folder that holds the list) would select are searched too, with
  // SubFolders as a run enters them. Each one that no line names is new; a
  // missing line whose digest exactly one new file has is moved there.
  bool NewFiles = false;
  TSubFolders SubFolders = sfNone;
  // -x:: with NewFiles, the files and folders that the search leaves out,
  // below the folder it starts from: never new.
  TExcludes Excludes;
};

// Checks the list and returns the exit code: 0 when at least one file was
// verified, every listed file was OK (or missing, with MissingOk) and no list
// line was rejected (with md5sum's lines, as md5sum -c decides, a rejected
// line only warns), and, with NewFiles, no file was new or moved and every
// folder could be searched; 1 otherwise. state holds the console, the hasher and the
// timers of a run.
int RunCheck(RunState& state, const TCheckOptions& options);

}  // namespace hsum

#endif  // HSUM_CHECK_CHECKMODE_H_
