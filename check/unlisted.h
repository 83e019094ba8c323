// unlisted.h - the files that a run over a list's folder would select, and
// which of them the list's lines name: those left are not listed.
#ifndef HSUM_CHECK_UNLISTED_H_
#define HSUM_CHECK_UNLISTED_H_

#include <cstdint>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "targets/findfiles.h"
#include "targets/pathstore.h"

namespace hsum {

// The files found in a folder (with its tree, as subFolders enters it), each
// marked once a list line names it. Holds their paths in the search's order,
// a sorted index of their paths' hashes, and the marks: a few bytes a file
// more than the run's own selection.
//
// The search runs on a thread of its own while the list's first lines are
// checked, so that it costs the check little time; it prints nothing, and
// the check's thread reports what it found when it waits for it. When the
// system starts no thread for it, the check's thread searches when it waits.
class TUnlistedFiles {
 public:
  // Starts the search of folder (a full path that ends with a delimiter) as
  // a run with subFolders selects its files. The list file, at listPath
  // (StdinName for none), is left out, also where another path leads to it,
  // and so is what excludes leaves out below folder.
  TUnlistedFiles(const std::wstring& folder, TSubFolders subFolders, const std::wstring& listPath,
                 const TExcludes& excludes = TExcludes());
  TUnlistedFiles(const TUnlistedFiles&) = delete;
  TUnlistedFiles& operator=(const TUnlistedFiles&) = delete;

  // Waits for the search, the first time: then each folder that could not be
  // searched gets "Cannot search folder: <path> (<reason>)" on the console's
  // error stream and counts in FailedFolders. An error that ended the search
  // is raised here.
  void Await(TConsole& console);

  // After Await: marks the file at path, if it is one of them: a list line
  // names it.
  // Paths compare as the platform compares them (letter case ignored on
  // Windows), so path must be spelt as the search spells it: a full path
  // with "." and ".." resolved.
  void Mark(const std::wstring& path);

  // After Await: the files that no line named, in the run's order.
  std::vector<std::wstring> Unmarked() const;

  // Folders that could not be searched: the files are not all there.
  std::int32_t FailedFolders = 0;

 private:
  // A folder that could not be listed, and the system's code of why.
  struct TSearchError {
    std::wstring Folder;
    std::uint32_t SystemError = 0;
  };

  // The search's thread: fills in Paths, Index, Marked and Errors.
  void Search(const std::wstring& folder, TSubFolders subFolders, const std::wstring& listPath,
              const TExcludes& excludes);
  static std::size_t KeyOf(const std::wstring& path);

  std::vector<TSearchError> Errors;

  TPathStore Paths;
  // Each path's hash and its index, sorted, to look a path up; the list
  // file has none.
  std::vector<std::pair<std::size_t, std::uint32_t>> Index;
  std::vector<bool> Marked;
  // The search until Await; last, so that it ends before the fields it fills
  // go.
  std::future<void> Searching;
};

}  // namespace hsum

#endif  // HSUM_CHECK_UNLISTED_H_
