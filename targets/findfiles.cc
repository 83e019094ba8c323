// findfiles.cc - filtered directory searches, true-case paths and the recursive file list.
#include "targets/findfiles.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "targets/paths.h"

namespace hsum {
namespace {

constexpr std::uint32_t AllAttributes = 0xFFFFFFFF;

// Moves on while the current entry has a bit the caller does not want.
std::uint32_t SkipUnwanted(TFileSearch& search) {
  while ((search.RawEntry.Attributes & search.SkipMask) != 0) {
    const std::uint32_t result = platform::FindNext(search.SearchHandle, search.RawEntry);
    if (result != platform::eSuccess) return result;
  }
  search.EntryAttributes = search.RawEntry.Attributes;
  search.EntryName = search.RawEntry.Name;
  search.EntrySize = search.RawEntry.Size;
  search.EntryLastChanged = search.RawEntry.LastChanged;
  search.EntryFileIndex = search.RawEntry.FileIndex;
  search.EntryModified = search.RawEntry.Modified;
  return platform::eSuccess;
}

// The search's current entry, its name moved out.
TFolderEntry TakeEntry(TFileSearch& search) {
  return {std::move(search.EntryName), search.EntryAttributes, search.EntrySize,
          search.EntryFileIndex,       search.EntryModified,   search.EntryLastChanged};
}

// What every folder of one FindFiles call is searched for.
struct TScan {
  std::wstring Base;
  std::wstring Mask;
  platform::TNameMatch Match;
  const TFileCallback& OnFile;
  // The files handed to OnFile so far.
  std::int32_t& Found;
  TSubFolders SubFolders;
  const TFolderCallback& Callback;
  const TSearchErrorCallback& OnError;
  platform::TEntrySizes Sizes;
  // The masks that leave entries out, or nullptr; paths below the pattern's
  // folder, which takes the first TopLength characters of a SubPath.
  const TExcludes* Excludes;
  std::size_t TopLength;
  // Counts the folders that the workers list, or nullptr.
  std::atomic<std::int32_t>* ListedAhead;
};

// How one listing of a folder ended.
struct TListingEnd {
  // eSuccess, or the failure that ended the listing.
  std::uint32_t Result = platform::eSuccess;
  std::uint32_t SystemError = 0;
  // The listing delivered an entry, so a failure came after it had started.
  bool Started = false;
};

// True when the listing failed to list its folder. A search that found
// nothing has listed it; so has one whose folder is missing, when that is the
// pattern's own folder (isTop): a pattern may name a folder that is not there,
// but a sub-folder was there when its parent was listed.
bool CouldNotList(const TListingEnd& end, bool isTop) {
  if (end.Started) return end.Result != platform::eSuccess && end.Result != platform::eNoMoreFiles;
  if (end.Result == platform::eSuccess || end.Result == platform::eFileNotFound) return false;
  return !(isTop && end.Result == platform::ePathNotFound);
}

// Appends to files, when that is non-null, the name of every entry of the
// search for pattern that is not a folder, and to subFolders the name of
// every folder that entered takes in (none for sfNone). Returns how the
// search ended.
TListingEnd CollectEntries(const std::wstring& pattern, platform::TNameMatch match,
                           platform::TEntrySizes sizes, std::vector<TFolderEntry>* files,
                           TSubFolders entered, std::vector<std::wstring>& subFolders) {
  TFileSearch search;
  TListingEnd end;
  for (end.Result = FindFirstByAttributes(pattern, AllAttributes, search, match, sizes);
       end.Result == platform::eSuccess; end.Result = FindNextByAttributes(search)) {
    end.Started = true;
    if ((search.EntryAttributes & platform::aDirectory) == 0) {
      if (files != nullptr) {
        files->push_back(TakeEntry(search));
      }
    } else if (IsEnteredFolder(search.EntryAttributes, search.EntryName, entered)) {
      subFolders.push_back(std::move(search.EntryName));
    }
  }
  end.SystemError = search.RawEntry.SystemError;
  CloseSearch(search);
  return end;
}

// One folder of a search. Whichever thread lists it fills in what the
// listing found; the calling thread hands that over in depth-first order.
struct TSearchFolder {
  TSearchFolder(const TScan& scan, std::wstring subPath, bool isTop)
      : SubPath(std::move(subPath)), IsTop(isTop) {
    Folder = FolderPart(SubPath);
    if (!scan.Base.empty()) Folder = AddTrailingDelimiter(scan.Base) + Folder;
    // A pattern without a folder searches the current one; a delimiter added
    // to the empty text would search the root instead.
    if (!Folder.empty()) Folder = AddTrailingDelimiter(Folder);
  }

  // The path below the search's base, as the files' callback gets it.
  std::wstring SubPath;
  // The folder's full path, as the folder callback gets it.
  std::wstring Folder;
  bool IsTop;
  // Changed under the lock of the search's TFolderListers.
  enum TListingState { lsWaiting, lsListing, lsListed } State = lsWaiting;
  std::vector<TFolderEntry> Files;
  std::vector<std::unique_ptr<TSearchFolder>> SubFolders;
  TListingEnd End;
};

// One listing yields the files and the sub-folders; a literal name is looked
// up on its own, and the sub-folders then come from a listing of "*".
void ListSearchFolder(const TScan& scan, TSearchFolder& folder) {
  std::vector<std::wstring> subFolders;
  const bool recurse = scan.SubFolders != sfNone;
  if (scan.Match == platform::nmLiteral) {
    folder.End = CollectEntries(folder.Folder + scan.Mask, platform::nmLiteral, scan.Sizes,
                                &folder.Files, sfNone, subFolders);
    if (recurse) {
      const TListingEnd folders =
          CollectEntries(folder.Folder + L"*", platform::nmMask, platform::esUnknown, nullptr,
                         scan.SubFolders, subFolders);
      // A folder that fails both searches is still one folder to report.
      if (!CouldNotList(folder.End, folder.IsTop)) folder.End = folders;
    }
  } else {
    folder.End = CollectEntries(folder.Folder + scan.Mask,
                                recurse ? platform::nmMaskAndFolders : platform::nmMask, scan.Sizes,
                                &folder.Files, scan.SubFolders, subFolders);
  }
  if (scan.Excludes != nullptr && !scan.Excludes->Empty()) {
    const std::wstring below = folder.SubPath.substr(scan.TopLength);
    const TExcludes& excludes = *scan.Excludes;
    std::erase_if(folder.Files,
                  [&](const TFolderEntry& file) { return excludes.LeavesOut(below + file.Name); });
    std::erase_if(subFolders,
                  [&](const std::wstring& name) { return excludes.LeavesOut(below + name); });
  }
  folder.SubFolders.reserve(subFolders.size());
  for (const std::wstring& name : subFolders) {
    folder.SubFolders.push_back(std::make_unique<TSearchFolder>(
        scan, folder.SubPath + name + PathDelimiterOf(HostPathStyle), false));
  }
}

// Lists the folders of one search on worker threads, ahead of the calling
// thread, which takes each listing in the order of a search on one thread:
// so nothing that the callbacks get depends on the threads. A listing is
// made once, by whichever thread takes its folder first. Listed folders'
// sub-folders are taken first, to stay near where the calling thread goes
// next; workers pause while the entries (files and sub-folders) of folders
// listed and not yet taken pass MostEntriesAhead, so that memory stays flat
// however many folders a tree holds. A thread sleeps only when it has nothing to list, and
// is woken only by what it waits for: a listing takes a few system calls,
// and a wake-up for each would cost as much.
class TFolderListers {
 public:
  // workers is how many threads to start beside the calling thread once a
  // folder has sub-folders.
  TFolderListers(const TScan& scan, int workers) : Scan(scan), WorkerCount(workers) {}

  ~TFolderListers() {
    {
      const std::lock_guard lock(Mutex);
      Stopping = true;
    }
    WorkWaiting.notify_all();
    for (std::thread& worker : Workers) worker.join();
  }

  TFolderListers(const TFolderListers&) = delete;
  TFolderListers& operator=(const TFolderListers&) = delete;

  // Returns with the folder listed. While a worker lists it, this thread
  // lists the folders that wait, and sleeps only when none does.
  void Await(TSearchFolder& folder) {
    std::unique_lock lock(Mutex);
    if (folder.State == TSearchFolder::lsWaiting) {
      // The top folder never waits; a sub-folder mostly comes first.
      if (const auto it = std::find(Waiting.begin(), Waiting.end(), &folder); it != Waiting.end()) {
        Waiting.erase(it);
      }
      List(folder, lock);
    }
    while (folder.State != TSearchFolder::lsListed && !WorkerFailure) {
      if (!Waiting.empty()) {
        TSearchFolder& next = *Waiting.front();
        Waiting.pop_front();
        List(next, lock);
        continue;
      }
      Awaited = &folder;
      Done.wait(lock, [this, &folder] {
        return folder.State == TSearchFolder::lsListed || !Waiting.empty() || WorkerFailure;
      });
      Awaited = nullptr;
    }
    if (folder.State != TSearchFolder::lsListed) std::rethrow_exception(WorkerFailure);
    const bool wasFull = EntriesAhead >= MostEntriesAhead;
    EntriesAhead -= EntriesOf(folder);
    if (wasFull && EntriesAhead < MostEntriesAhead && SleepingWorkers > 0) {
      WorkWaiting.notify_all();
    }
  }

 private:
  static constexpr std::size_t MostEntriesAhead = 1 << 16;

  // A sub-folder waits with its paths and counts for two files: counting the
  // files alone, nothing held back the folders listed ahead but the speed of
  // the hand-over. On eight threads, trees of 120,000 and 280,000 empty
  // folders took 22 and 25 MB that way, 18 and 20 MB so, in the same time
  // (3 MB on one thread); counting each for eight files took 12 MB and a
  // quarter more time.
  static constexpr std::size_t FolderWeight = 2;

  static std::size_t EntriesOf(const TSearchFolder& folder) {
    return folder.Files.size() + FolderWeight * folder.SubFolders.size();
  }

  // Lists the folder with the lock released; then its listing is there to
  // take, and its sub-folders wait ahead of the folders that waited before.
  void List(TSearchFolder& folder, std::unique_lock<std::mutex>& lock) {
    folder.State = TSearchFolder::lsListing;
    lock.unlock();
    ListSearchFolder(Scan, folder);
    lock.lock();
    folder.State = TSearchFolder::lsListed;
    EntriesAhead += EntriesOf(folder);
    // On one thread each folder is listed in its turn: nothing waits.
    if (WorkerCount == 0) return;
    for (auto sub = folder.SubFolders.rbegin(); sub != folder.SubFolders.rend(); ++sub) {
      Waiting.push_front(sub->get());
    }
    if (!WorkersAsked && !Waiting.empty()) StartWorkers();
    if (!Waiting.empty() && SleepingWorkers > 0) WorkWaiting.notify_one();
    if (Awaited != nullptr && (Awaited == &folder || !Waiting.empty())) Done.notify_one();
  }

  // A system that starts fewer threads than asked (short of threads or of
  // memory for their stacks) leaves the rest of the listings to the threads
  // it did start, and to the calling thread; they are asked for once, not
  // again at every folder. Reserved first, so that nothing but a thread's
  // start can fail once one runs.
  void StartWorkers() {
    WorkersAsked = true;
    Workers.reserve(static_cast<std::size_t>(WorkerCount));
    try {
      for (int i = 0; i < WorkerCount; ++i) Workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    }
  }

  void Work() {
    std::unique_lock lock(Mutex);
    for (;;) {
      ++SleepingWorkers;
      WorkWaiting.wait(lock, [this] {
        return Stopping || (!Waiting.empty() && EntriesAhead < MostEntriesAhead);
      });
      --SleepingWorkers;
      if (Stopping) return;
      TSearchFolder& folder = *Waiting.front();
      Waiting.pop_front();
      try {
        List(folder, lock);
        if (Scan.ListedAhead != nullptr) Scan.ListedAhead->fetch_add(1, std::memory_order_relaxed);
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        WorkerFailure = std::current_exception();
        Done.notify_all();
        return;
      }
    }
  }

  const TScan& Scan;
  const int WorkerCount;
  std::mutex Mutex;
  // The calling thread waits here for the folder it awaits, or for work.
  std::condition_variable Done;
  // Workers wait here for folders to list.
  std::condition_variable WorkWaiting;
  // Folders that no thread has taken yet, the next to list first.
  std::deque<TSearchFolder*> Waiting;
  // The folder that the calling thread sleeps for, if it sleeps.
  TSearchFolder* Awaited = nullptr;
  int SleepingWorkers = 0;
  std::size_t EntriesAhead = 0;
  bool Stopping = false;
  bool WorkersAsked = false;
  std::exception_ptr WorkerFailure;
  std::vector<std::thread> Workers;
};

// Hands over the folder's files, its error and then its sub-folders', each
// sub-folder's entries dropped once handed over.
void HandOver(const TScan& scan, TFolderListers& listers, TSearchFolder& folder) {
  if (scan.Callback) scan.Callback(folder.Folder, scan.Found);
  listers.Await(folder);
  for (const TFolderEntry& file : folder.Files) {
    scan.OnFile(folder.SubPath, file);
    ++scan.Found;
  }
  folder.Files = {};
  if (scan.OnError && CouldNotList(folder.End, folder.IsTop)) {
    scan.OnError(folder.Folder, folder.End.SystemError);
  }
  for (std::unique_ptr<TSearchFolder>& sub : folder.SubFolders) {
    HandOver(scan, listers, *sub);
    sub.reset();
  }
}

}  // namespace

bool IsEnteredFolder(std::uint32_t attributes, std::wstring_view name, TSubFolders subFolders) {
  if ((attributes & platform::aDirectory) == 0 || name == L"." || name == L"..") return false;
  switch (subFolders) {
    case sfNone:
      return false;
    case sfPlain:
      // What a folder is, and not how it is stored: the read-only bit marks
      // a customised folder (Documents), and the archive, compressed,
      // encrypted, offline and cloud bits say where its bytes are.
      return (attributes & (platform::aHidden | platform::aSystem | platform::aReparsePoint)) ==
                 0 &&
             !platform::IsDotName(name);
    case sfAll:
      // A link stays out even here: it is what could run round a loop.
      return (attributes & platform::aReparsePoint) == 0;
  }
  return false;
}

std::uint32_t FindFirstByAttributes(const std::wstring& pattern, std::uint32_t wanted,
                                    TFileSearch& search, platform::TNameMatch match,
                                    platform::TEntrySizes sizes) {
  search.SkipMask = ~wanted;
  const std::uint32_t result =
      platform::FindFirst(pattern, search.SearchHandle, search.RawEntry, match, sizes);
  if (result != platform::eSuccess) {
    search.SearchHandle = nullptr;
    return result;
  }
  const std::uint32_t skipped = SkipUnwanted(search);
  if (skipped != platform::eSuccess) CloseSearch(search);
  return skipped;
}

std::uint32_t FindNextByAttributes(TFileSearch& search) {
  const std::uint32_t result = platform::FindNext(search.SearchHandle, search.RawEntry);
  if (result != platform::eSuccess) return result;
  return SkipUnwanted(search);
}

void CloseSearch(TFileSearch& search) {
  if (search.SearchHandle == nullptr) return;
  platform::FindClose(search.SearchHandle);
  search.SearchHandle = nullptr;
}

TFolderEntries ListFolder(const std::wstring& folder) {
  TFolderEntries entries;
  TFileSearch search;
  std::uint32_t result = FindFirstByAttributes(folder + L"*", AllAttributes, search);
  for (; result == platform::eSuccess; result = FindNextByAttributes(search)) {
    if ((search.EntryAttributes & platform::aDirectory) != 0) {
      entries.Folders.push_back(search.EntryName);
    } else {
      entries.Files.push_back(TakeEntry(search));
    }
  }
  CloseSearch(search);
  entries.Listed = result == platform::eNoMoreFiles || result == platform::eFileNotFound ||
                   result == platform::ePathNotFound;
  std::sort(entries.Files.begin(), entries.Files.end(),
            [](const TFolderEntry& a, const TFolderEntry& b) { return a.Name < b.Name; });
  std::sort(entries.Folders.begin(), entries.Folders.end());
  return entries;
}

std::wstring TrueCasePath(const std::wstring& path, TPathStyle style,
                          const TStoredNameLookup& lookup) {
  const std::wstring drive = DrivePart(path, style);
  const std::wstring rest = path.substr(drive.size());
  if (rest.empty() || rest == std::wstring(1, PathDelimiterOf(style))) {
    return RemoveTrailingDelimiter(path, style);
  }
  const std::wstring parentPath = ParentPath(path, style);
  // A run of delimiters is its own parent; stopping here keeps the recursion
  // finite for paths that were not expanded first.
  if (parentPath.size() >= path.size()) return path;

  std::wstring parent = TrueCasePath(parentPath, style, lookup);
  // The POSIX root comes back as "", yet its children still start with "/".
  if (!parent.empty() || !drive.empty()) parent = AddTrailingDelimiter(parent, style);
  if (const std::optional<std::wstring> stored = lookup(path)) return parent + *stored;
  return parent + NamePart(path, style);
}

std::wstring TrueCasePath(const std::wstring& path) {
  return TrueCasePath(path, HostPathStyle, [](const std::wstring& entry) {
    TFileSearch search;
    if (FindFirstByAttributes(entry, AllAttributes, search, platform::nmLiteral) !=
        platform::eSuccess) {
      return std::optional<std::wstring>();
    }
    CloseSearch(search);
    return std::optional<std::wstring>(search.EntryName);
  });
}

void FindFiles(const std::wstring& pattern, const TFileCallback& onFile, TSubFolders subFolders,
               bool fullPaths, const TFolderCallback& callback, platform::TNameMatch match,
               const TSearchErrorCallback& onError, int threads, platform::TEntrySizes sizes,
               const TExcludes* excludes, std::atomic<std::int32_t>* listedAhead) {
  const std::wstring folder = FolderPart(pattern);
  std::int32_t found = 0;
  const TScan scan{fullPaths ? L"" : folder,
                   NamePart(pattern),
                   match,
                   onFile,
                   found,
                   subFolders,
                   callback,
                   onError,
                   sizes,
                   excludes,
                   fullPaths ? folder.size() : 0,
                   listedAhead};
  // The folders outlive the listers, whose workers may still hold one.
  TSearchFolder top(scan, fullPaths ? folder : L"", true);
  TFolderListers listers(scan, subFolders == sfNone || threads < 2 ? 0 : threads - 1);
  HandOver(scan, listers, top);
}

bool FileExists(const std::wstring& path) {
  std::uint32_t attributes = 0;
  const std::uint32_t result = platform::GetPathAttributes(path, attributes);
  if (result == platform::eSuccess) return (attributes & platform::aDirectory) == 0;
  if (result == platform::eFileNotFound || result == platform::ePathNotFound ||
      result == platform::eInvalidName) {
    return false;
  }
  // A file that is locked or whose attributes are denied may still be listed
  // in its folder, and then it is there to be reported on.
  platform::TSearchHandle handle = nullptr;
  platform::TFindData data;
  if (platform::FindFirst(path, handle, data, platform::nmLiteral) != platform::eSuccess) {
    return false;
  }
  platform::FindClose(handle);
  return (data.Attributes & platform::aDirectory) == 0;
}

bool FolderExists(const std::wstring& path) {
  std::uint32_t attributes = 0;
  return platform::GetPathAttributes(path, attributes) == platform::eSuccess &&
         (attributes & platform::aDirectory) != 0;
}

}  // namespace hsum
