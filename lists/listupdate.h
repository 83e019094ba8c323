// listupdate.h - an update of a sum list: the old list's lines are kept for
// the files that it names and that are still there, unchanged since the list
// was written; the selected files without such a line are hashed and added.
// A line goes only when its file is gone, or -x: leaves it out.
//
// A file counts as changed when its modification or status-change time is
// not earlier than the list's own modification time (file systems keep times
// coarser than the edits they date), lies in the future, or it is no longer a
// regular file: it is read again, and its line keeps the old digest until the
// new one is known, so that the list on disk never loses it.
//
// The old list is read whole before anything is written, in batches, so that
// its length costs little memory. Per selected file only a digest and a state
// are kept; the list's text is made again from the paths whenever it is
// written. The list on disk is the old one or the new one at every moment,
// also when the update is killed: the new list is written beside it, to a
// temporary file in its folder that the added lines are appended to as a
// run appends them, and takes the list's name only when the update is done.
#ifndef HSUM_LISTS_LISTUPDATE_H_
#define HSUM_LISTS_LISTUPDATE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lists/checklist.h"
#include "lists/fieldclashes.h"
#include "lists/listdigest.h"
#include "lists/listfile.h"
#include "lists/sumlist.h"
#include "platform/platform.h"
#include "streams/stream.h"
#include "targets/excludes.h"
#include "targets/pathstore.h"

namespace hsum {

// A digest of bytes taken in pieces of any size, the same for the same bytes
// however they were cut: tells whether a list about to be written holds the
// bytes of the one on disk, which is then left as it is.
class TBytesHash {
 public:
  void Add(std::string_view bytes);
  bool operator==(const TBytesHash& other) const;
  std::uint64_t Length() const { return Bytes + Block.size(); }

 private:
  std::uint64_t Value() const;
  void Mix();

  std::string Block;
  std::uint64_t Mixed = 0;
  std::uint64_t Bytes = 0;
};

// How the old list was read.
enum TUpdateRead {
  urRead,          // every line was read
  urReadFailed,    // a read of the list failed
  urNotText,       // the list is not a text list
  urForeignLines,  // lines that hsum did not write: Problems() says which
};

class TListUpdate {
 public:
  // An update of the list at listPath (a full path) to the files of paths,
  // which are in the run's order and stay unchanged while the update lasts.
  // The lines of other files stay while their files are there and excludes
  // does not leave them out below the list's folder.
  // lookTimes looks at a file's times, the list's too: the system's own
  // status call, or the tests' stand-in.
  using TTimesLookup = std::function<bool(const std::wstring& path, platform::TFileTimes& times)>;
  TListUpdate(const std::wstring& listPath, const TPathStore& paths,
              const TExcludes& excludes = TExcludes(),
              TTimesLookup lookTimes = platform::GetFileTimes);

  // The temporary file through which every new list goes, beside the file
  // that listPath leads to (through a symbolic link, the file it names):
  // not a file of the run.
  static std::wstring TemporaryPathOf(const std::wstring& listPath) {
    return platform::ResolvedLinkPath(listPath) + L".hsum-new";
  }

  // The file at index is hashed whatever the list says: data of unknown
  // length, such as the standard input. Before Read.
  void ReadAgain(std::size_t index);

  // Reads the old list to its end and pairs its lines with the files; a file
  // whose line is paired is looked at once (a status call) to tell whether it
  // changed, and so is a file that a line of no selected file names, to tell
  // whether it is there. Nothing is written.
  TUpdateRead Read(TStream& stream);
  // After urReadFailed: the system's code of the read that failed.
  std::uint32_t ReadErrorCode() const { return List.ReadErrorCode; }
  // After urForeignLines: the first lines that hsum did not write, and how
  // many there are.
  const std::vector<TListProblem>& Problems() const { return List.Problems; }
  std::int64_t ProblemCount() const { return List.ProblemCount; }

  // The old list's format: an md5sum list with "MD5 (<name>) = " lines is
  // bsd's.
  TOutputFormat Format() const { return ListFormat; }
  // True when given is the old list's format. An md5sum list without sum
  // lines takes md5sum's or bsd's.
  bool TakeFormat(TOutputFormat given);

  // The files to hash, by index, in the run's order: those without a line of
  // their own in the old list.
  std::vector<std::uint32_t> FilesToHash() const;

  // Begins the new list with the kept lines in the run's order, unless the
  // list keeps its lines as they are and no file is to be added. Raises
  // EFCreateError or EWriteError when the save fails; the old list then
  // stays.
  void SaveKept();
  // Writes the line of the file at index, just hashed, to the new list.
  // Raises as SaveKept; a failed write leaves the lines saved before.
  void Add(std::size_t index, const std::wstring& digestHex);
  // Gives the new list the list's name, written whole once more in the run's
  // order when added lines stand out of that order or a file read again has
  // another digest; leaves the list alone when nothing changed. Raises as
  // SaveKept; the old list then stays.
  void Finish();

  // Lines kept, files added, lines whose files were read again since they
  // changed, and the old list's lines that are gone.
  std::int64_t Kept() const { return KeptCount; }
  std::int64_t Added() const { return AddedCount; }
  std::int64_t ReRead() const { return ChangedCount; }
  std::int64_t Dropped() const { return List.EntryCount - KeptCount - ChangedCount; }

  // The files of the list as Finish wrote it that its name fields cannot
  // tell apart: none in md5sum's formats, or when the list was left alone.
  TFieldClashes Clashes() const;

 private:
  // What the update knows of a selected file. fsChanged: one line, whose
  // file changed after the list was written and is read again.
  enum TFileState : std::uint8_t { fsNoLine, fsOneLine, fsChanged, fsReadAgain, fsAdded };
  struct TFile {
    TListDigest Digest{};
    TFileState State = fsNoLine;
  };
  // A line's place in the list as it is written: the selected file with
  // that index, or the kept line of a file outside the run with that index
  // in Outside.
  struct TPlace {
    bool IsOutside = false;
    std::uint32_t Index = 0;
  };
  using TChunkSink = std::function<void(std::string_view bytes)>;

  void BuildKeys();
  void TakeBatch(const TCheckList& list);
  static TOutputFormat FormatOf(const TCheckList& list);
  std::optional<std::size_t> FindFile(const TCheckList& list, const TCheckEntry& entry,
                                      std::wstring& path);
  bool IsThere(const TCheckList& list, const TCheckEntry& entry, const std::wstring& path);
  bool IsSelected(const std::wstring& path);
  void FindChangedFiles();
  void PlaceOutsideLines();
  std::string HsumKey(const std::wstring& path);
  bool HasFieldAlone(const std::wstring& folder, const std::wstring& field);
  std::uint32_t KeyHash(const std::wstring& path) const;
  std::optional<std::size_t> Lookup(std::uint32_t hash,
                                    const std::function<bool(std::size_t)>& matches) const;
  void Insert(std::uint32_t hash, std::size_t index);
  void ForEachLine(
      bool withAdded,
      const std::function<void(const std::wstring& path, const TListDigest& digest)>& onLine) const;
  void Render(bool withAdded, TListLineWriter& writer, const TChunkSink& sink) const;
  void WriteNewList(bool withAdded);

  const std::wstring ListPath;
  // The file that a new list replaces: ListPath, or the file that it leads
  // to when it is a symbolic link, which stays.
  const std::wstring WrittenPath;
  const std::wstring TempPath;
  const std::wstring ListFolder;
  const TPathStore& Paths;
  const TExcludes Excludes;
  const TTimesLookup LookTimes;
  // The list's modification time before the update; nullopt when it cannot
  // be told, and then every file is read again.
  std::optional<std::int64_t> ListTime;
  std::vector<TFile> Files;
  // The kept lines of files outside the run: their paths (for an hsum line,
  // its folder and name field) and digests, in the list's order.
  TPathStore Outside;
  std::vector<TListDigest> OutsideDigests;
  // The order of every line when there are such lines; empty otherwise,
  // when the files' own order is the list's.
  std::vector<TPlace> Places;
  // The folder listed last for a file's cut name, and the name fields of
  // its files of cut names.
  std::wstring CutFolder;
  std::vector<std::wstring> CutFolderFields;
  // An hsum list's folder looked at last for a line outside the run, and
  // the name fields of its files.
  std::wstring ListedFolder;
  std::vector<std::pair<std::string, std::wstring>> ListedFields;
  // The selected files that no key stands for (read again whatever a line
  // says), by the hash of their paths (KeyHash) and index, sorted: a line
  // that pairs with no file may still name one of them.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Keyless;
  TCheckList List;
  TOutputFormat ListFormat = ofHsum;
  bool KeysBuilt = false;
  // The file that the next line most likely names: the one after the last
  // line's.
  std::size_t Cursor = 0;
  // The path of the file at the cursor, once a line was tried on it.
  std::wstring CursorPath;
  // The md5sum line just looked up has a name that a check refuses.
  bool LineRefused = false;
  // The kept list's bytes, made as the lines are paired while every line
  // names the file after the last one's, and the writer that made them.
  bool KeptInOrder = true;
  std::optional<TListLineWriter> KeptWriter;
  TBytesHash KeptBytes;
  // The files by the hash of their keys (HsumKey, or KeyHash of the path):
  // a key is made again from the path to tell files of one hash apart.
  std::unordered_multimap<std::uint32_t, std::uint32_t> Keys;
  TBytesHash OldBytes;
  std::int64_t KeptCount = 0;
  std::int64_t AddedCount = 0;
  std::int64_t ChangedCount = 0;
  // A re-read file's digest differs from its line's: the list is written
  // whole at the end.
  bool LineChanged = false;
  // The last kept file's index; an added file before it stands out of order.
  std::optional<std::size_t> LastKept;
  bool OutOfOrder = false;
  // Makes the appended lines: it carries the last line's folder.
  std::optional<TListLineWriter> Appender;
  // The kept lines are the old list's bytes.
  bool KeptAsBefore = false;
  // The new list, at TempPath, while the update writes it.
  TListFile NewList;
  // Finish gave the new list the list's name.
  bool ListWritten = false;
};

}  // namespace hsum

#endif  // HSUM_LISTS_LISTUPDATE_H_
