// checklist.h - reads a sum list to be checked: hsum's own lists and md5sum's.
//
// The list is read from a stream in chunks and never held whole. Per file line
// only its line number, its folder, its name's bytes and the 16-byte digest are
// kept, the names back to back in one pool, so that a list of a million lines
// stays small. Finding and hashing the named files is the caller's business.
// The bytes become lines in lists/listlines, and each format's lines entries
// in lists/hsumlines and lists/md5sumlines.
#ifndef HSUM_LISTS_CHECKLIST_H_
#define HSUM_LISTS_CHECKLIST_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lists/listdigest.h"
#include "lists/listlines.h"
#include "streams/stream.h"
#include "text/textpool.h"

namespace hsum {

// The lines of a list are read in chunks of this many bytes.
inline constexpr std::int32_t ListChunkBytes = 64 * 1024;
// Only the first this many problems are kept; ProblemCount counts them all.
inline constexpr std::size_t MaxKeptProblems = 20;

// The format of a list, decided once from its first four lines.
enum TListFormat {
  // A title line, an empty line, the column line ("Filename" padded to the name
  // width, " MD5 sum") and a rule of LineWidth "-"; then folder lines
  // "[<folder>]" and file lines "<name field> <32 lower-case hex digits>"
  // (lists/hsumlines.h).
  lfHsum,
  // Anything else is read as md5sum's lines (lists/md5sumlines.h).
  lfMd5sum,
};

enum TListStatus {
  lsEntries,     // at least one file line was read
  lsNoEntries,   // no file line at all (there may be problems)
  lsNotText,     // a NUL byte in the first TextScanBytes: nothing else was read
  lsReadFailed,  // a read of the list failed: what came before it is not the list
};

// One file line of the list.
struct TCheckEntry {
  // 1-based; the entries of a list come in increasing line order.
  std::int64_t LineNumber = 0;
  // hsum lists: the index into TCheckList::Folders of the folder line above.
  // md5sum lists: -1, as their names are paths by themselves.
  std::int32_t Folder = -1;
  // hsum lists: which of the lists joined by cat holds the line, from 0; a
  // line that repeats one of another part names the same file.
  std::uint32_t Part = 0;
  // The name as the list's bytes, never empty. md5sum lists: the path,
  // unescaped. hsum lists: the name field without its trailing blanks. The
  // field is ListNameField(name, HsumNameWidth) (sumlist.h) of the real name,
  // cut and with control characters as "?": compare it with HsumNameFieldOf
  // (hsumlines.h) of the name, which removes the trailing blanks too, since a
  // name that really ends in a blank loses it here. Without Utf8Names compare
  // bytes, with platform::ListFileBytes of the field: on Windows the ANSI code
  // page may have replaced characters.
  TTextRef Name;
  TListDigest Digest{};
};

// A line that could not be read; the run goes on with the next one.
struct TListProblem {
  std::int64_t LineNumber = 0;
  // What is wrong, briefly: "MD5 sum is not 32 hex digits".
  std::wstring What;
};

// The problem as its report line: "List line <n>: <what>".
std::wstring ProblemText(const TListProblem& problem);

// A list as read: plain data, filled by ReadCheckList.
struct TCheckList {
  TListStatus Status = lsNoEntries;
  TListFormat Format = lfMd5sum;
  // True when the names are UTF-8 rather than in the system's list encoding:
  // md5sum's lists, and any list that began with a byte-order mark (UTF-8, or
  // UTF-16 converted to UTF-8 on reading). Only Windows tells them apart.
  bool Utf8Names = false;
  // A deque: it grows without copying what it holds, so a long list never
  // stands in memory twice.
  std::deque<TCheckEntry> Entries;
  // All the file lines read, also those handed over to a batch consumer.
  std::int64_t EntryCount = 0;
  // hsum lists: the text between the brackets of each folder line, in list
  // order, ending with "/" or "\" (either platform's); control characters came out as
  // "?" when it was written. A folder that comes back has a second index.
  std::vector<TTextRef> Folders;
  // The first MaxKeptProblems problems, in line order, and the count of all.
  std::vector<TListProblem> Problems;
  std::int64_t ProblemCount = 0;
  // lsReadFailed: the system's code of the read that failed.
  std::uint32_t ReadErrorCode = 0;
  TTextPool Texts;

  // Set before reading, for a list that is to be written again: the lines
  // that a rewrite would lose are problems too. md5sum lists: comment and
  // empty lines. hsum lists: empty lines, and the header of a list joined on.
  bool LinesToRewrite = false;
  // Set before reading: an hsum list is handed to a batch consumer as well.
  // The texts of the folder lines above the lines handed over go with them;
  // the last folder line's stays for the lines that follow it.
  bool HsumBatches = false;
  // md5sum lists: the first sum line was md5sum --tag's "MD5 (<name>) = ".
  bool FirstLineTagged = false;

  // A name or folder as text (platform::ListFileText with Utf8Names).
  std::wstring Text(TTextRef text) const;

  // Adds the entry of a file line, its name kept in Texts.
  void AddEntry(std::int64_t lineNumber, std::int32_t folder, std::uint32_t part,
                std::string_view name, const TListDigest& digest);
};

// The bytes that the list holds for a name (or name field) that it would
// show as text: UTF-8 with Utf8Names, else the list file's own encoding, in
// which the system may have replaced characters.
std::string ListNameBytes(const TCheckList& list, std::wstring_view text);

// Reads the list from the stream's position to its end, chunkBytes at a time
// (small values let tests cross chunk boundaries), its bytes decoded and split
// into lines as lists/listlines.h says; a line longer than MaxListLineBytes is
// skipped and reported. A read error is never taken for the end: the status
// becomes lsReadFailed and the entries read since the last hand-over stay
// unchecked.
TCheckList ReadCheckList(TStream& stream, std::int32_t chunkBytes = ListChunkBytes);

// Entries handed to a batch consumer at a time.
inline constexpr std::size_t ListBatchEntries = 8192;

// Called by ReadCheckListInto for an md5sum list once it holds at least
// ListBatchEntries entries, and once more at the end when it holds any. True
// when the consumer is done with them: the reader then drops the entries and
// their texts, so that the list never holds more than about one batch. An
// hsum list, whose lines depend on its folder lines, is handed over only
// with HsumBatches.
using TListBatchSink = std::function<bool(TCheckList& list)>;

// ReadCheckList into list, handing the entries to onBatch as they come.
void ReadCheckListInto(TCheckList& list, TStream& stream, std::int32_t chunkBytes,
                       const TListBatchSink& onBatch);

}  // namespace hsum

#endif  // HSUM_LISTS_CHECKLIST_H_
