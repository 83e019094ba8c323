// reportcontext.h - TReportContext: what the lines of one file's turn show
// besides the file, handed to the run with the file by whoever asks for it.
#ifndef HSUM_RUN_REPORTCONTEXT_H_
#define HSUM_RUN_REPORTCONTEXT_H_

#include <cstdint>
#include <string>

namespace hsum {

// A run over targets leaves it empty but for ShownName; a check fills it
// from the list line that the file answers. It holds for that file's turn
// alone.
struct TReportContext {
  // With PlainOutput: the name that the file's md5sum-format line and its
  // error line give it, as its target was given or as the list names it.
  std::wstring ShownName;
  // In a check: the list line that the file answers, which its error lines
  // name; 0 in a run.
  std::int64_t ListLine = 0;
  // Added to the progress line where it fits: " [k/n]", the place in a list
  // being checked.
  std::wstring ListPosition;
  // In a check of an md5sum list: a file that is not there is the check's
  // to report as missing, not the run's to report as failed.
  bool NotFoundIsMissing = false;
};

}  // namespace hsum

#endif  // HSUM_RUN_REPORTCONTEXT_H_
