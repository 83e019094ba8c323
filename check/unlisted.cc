// unlisted.cc - the search of a list's folder for the files it does not name.
#include "check/unlisted.h"

#include <algorithm>
#include <functional>
#include <system_error>

#include "lists/sumlist.h"
#include "platform/platform.h"
#include "run/filestream.h"
#include "run/progress.h"
#include "targets/paths.h"

namespace hsum {
namespace {

// The search on a thread of its own, or at the first wait for it when the
// system starts no thread (short of threads or of memory for a stack): a
// check that cannot search ahead still finds the same files.
std::future<void> StartSearch(const std::function<void()>& search) {
  try {
    return std::async(std::launch::async, search);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, search);
  }
}

}  // namespace

TUnlistedFiles::TUnlistedFiles(const std::wstring& folder, TSubFolders subFolders,
                               const std::wstring& listPath, const TExcludes& excludes)
    : Searching(StartSearch([this, folder, subFolders, listPath, excludes] {
        Search(folder, subFolders, listPath, excludes);
      })) {}

void TUnlistedFiles::Await(TConsole& console) {
  if (!Searching.valid()) return;
  Searching.get();
  for (const TSearchError& error : Errors) {
    console.WriteErrorLine(CannotSearchLine(error.Folder, error.SystemError));
    ++FailedFolders;
  }
}

void TUnlistedFiles::Search(const std::wstring& folder, TSubFolders subFolders,
                            const std::wstring& listPath, const TExcludes& excludes) {
  FindFiles(
      folder + L"*",
      [this](const std::wstring& in, const TFolderEntry& file) { Paths.Add(in, file.Name); },
      subFolders, true, {}, platform::nmMask,
      [this](const std::wstring& in, std::uint32_t systemError) {
        Errors.push_back({in, systemError});
      },
      1, platform::esUnknown, &excludes);
  // The list file counts as named, so that it is never new. The paths stay
  // in the search's order: only the few that no line names are sorted.
  Marked.assign(Paths.Size(), false);
  Index.reserve(Paths.Size());
  for (std::size_t i = 0; i < Paths.Size(); ++i) {
    const std::wstring path = Paths.Path(i);
    if (!IsStdinPath(listPath) && IsSameListFile(path, listPath)) {
      Marked[i] = true;
    } else {
      Index.emplace_back(KeyOf(path), static_cast<std::uint32_t>(i));
    }
  }
  std::sort(Index.begin(), Index.end());
}

// The hash of the path as the platform compares paths: with ASCII letter case
// ignored where SamePath ignores it.
std::size_t TUnlistedFiles::KeyOf(const std::wstring& path) {
  if (!platform::PathsIgnoreCase) return std::hash<std::wstring>()(path);
  std::wstring folded = path;
  for (wchar_t& c : folded) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return std::hash<std::wstring>()(folded);
}

void TUnlistedFiles::Mark(const std::wstring& path) {
  const std::size_t key = KeyOf(path);
  auto at = std::lower_bound(Index.begin(), Index.end(), std::make_pair(key, std::uint32_t{0}));
  for (; at != Index.end() && at->first == key; ++at) {
    if (!Marked[at->second] && SamePath(Paths.Path(at->second), path)) Marked[at->second] = true;
  }
}

std::vector<std::wstring> TUnlistedFiles::Unmarked() const {
  TPathStore unmarked;
  for (std::size_t i = 0; i < Paths.Size(); ++i) {
    if (!Marked[i]) unmarked.AddPath(Paths.Path(i));
  }
  unmarked.Sort();
  std::vector<std::wstring> paths;
  for (std::size_t i = 0; i < unmarked.Size(); ++i) paths.push_back(unmarked.Path(i));
  return paths;
}

}  // namespace hsum
