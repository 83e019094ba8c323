// sumlist.h - the sum list file: the sums of a run as a plain-text report that
// is complete up to the last finished file.
//
// The first save creates (or replaces) the file and keeps it open for the run;
// each later save writes the lines that are new since the previous one where
// the previous one ended, and rewrites the whole file by its name when the open
// file no longer has the length that the previous save left or has lost its
// name (lists/listfile), so the file holds the bytes a full rewrite would give.
// Lines end with CR LF on every platform.
//
// The lists/ folder holds the sum list files: this writer of a run's list and
// the reader of a list to check (checklist.h).
#ifndef HSUM_LISTS_SUMLIST_H_
#define HSUM_LISTS_SUMLIST_H_

#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/format.h"
#include "lists/fieldclashes.h"
#include "lists/listfile.h"
#include "platform/platform.h"
#include "targets/findfiles.h"

namespace hsum {

// How sums are written: the hsum lines and list, GNU md5sum's lines
// ("<hex>  <name>"), or BSD's ("MD5 (<name>) = <hex>", md5sum --tag).
enum TOutputFormat { ofHsum, ofMd5sum, ofBsd };

// Makes the lines of a list in its file's bytes: the header, and each file's
// line, in an hsum list after a folder line when its folder differs from the
// last file's. Both the run's list and an update of a list write through it.
class TListLineWriter {
 public:
  // Lines of a list in format at listPath (a full path: an md5sum-format
  // list names the files below its folder relative to it), its name column
  // nameWidth wide.
  TListLineWriter(TOutputFormat format, const std::wstring& listPath, std::int32_t nameWidth);

  // Appends the header's lines (an md5sum-format list has none).
  void AppendHeader(std::string& out) const;
  // Appends the file's line, preceded in an hsum list by a folder line when
  // its folder differs from the last one appended.
  void AppendFile(const std::wstring& path, const std::wstring& digestHex, std::string& out);
  // The next file's line is the first after the header, or after lines that
  // another writer made: an hsum list gets its folder line again.
  void ForgetFolder() { LastFolder.clear(); }

 private:
  void AppendLine(const std::wstring& line, std::string& out) const;
  std::wstring NameInList(const std::wstring& path) const;

  const TOutputFormat Format;
  const std::wstring ListFolder;
  const std::int32_t NameWidth;
  // The folder of the last file appended.
  std::wstring LastFolder;
};

// The list file of one run, from its header to its close.
class TSumList {
 public:
  // A list in format for digests of digestDigits hexadecimal digits, written
  // to given (the "out:" switch's value, made absolute); without a file when
  // given is empty. Errors of the first save go to console.
  TSumList(TConsole& console, TOutputFormat format, const std::wstring& given,
           std::size_t digestDigits);
  TSumList(const TSumList&) = delete;
  TSumList& operator=(const TSumList&) = delete;

  // Builds the four header lines (an md5sum-format list has none) and, with a
  // list file, saves it for the first time. False when that save failed; its
  // message has gone to the standard error stream.
  bool Start();

  // True when the run writes a list file.
  bool HasFile() const { return !FileName.empty(); }

  // True when path names the list file: its own path, or a path of the
  // list's final name (letter case as the platform's paths take it) that
  // names the same file, as through a linked folder or a hard link. A link
  // under another name is not recognised here: the search that selects the
  // files leaves those out by their file index.
  bool IsListFile(const std::wstring& path) const;

  // Enters a file just hashed (nothing without a list file), preceded by a folder line when its
  // folder differs from the last one, and saves the list. An md5sum-format list gets one line
  // ending in LF, named relative to the list's folder when the file lies below it, else by its full
  // path. Raises EFCreateError or EWriteError when the save fails.
  void Add(const std::wstring& path, const std::wstring& digestHex);

  // Brings the file on disk up to date with the list's lines. Raises
  // EFCreateError ("Cannot create file ...") or EWriteError ("Stream write
  // error", with the system's reason: ListWriteError).
  void Save();

  // Closes the list file at the end of the run; nothing without one. Raises
  // EWriteError (ListWriteError) when the close fails.
  void Finish();

  // The full path of the list file; empty when there is none.
  const std::wstring& Path() const { return FileName; }
  // The list's bytes: its lines in the list file's encoding.
  const std::string& Bytes() const { return Lines; }
  // Width of the file-name column.
  std::int32_t NameColumnWidth() const { return NameWidth; }
  // True while the list file is open.
  bool IsOpen() const { return File.IsOpen(); }
  // An hsum list's files that its name fields cannot tell apart.
  const TFieldClashes& Clashes() const { return FieldClashes; }

 private:
  TConsole& Console;
  const TOutputFormat Format;
  const std::wstring FileName;
  const std::int32_t NameWidth;
  TListLineWriter Writer;
  // The list's lines, each ending with CR LF (LF in md5sum's formats).
  std::string Lines;
  // The list file, open from its first save to the end of the run, and how
  // many bytes of Lines it holds.
  TListFile File;
  std::size_t SavedBytes = 0;
  TFieldClashes FieldClashes;
};

// True when path names the list file at listPath: its own path, or a path of
// the list's final name (letter case as the platform's paths take it) that
// names the same file, as through a linked folder or a hard link. Only a file
// of the list's own name is looked up, so the other files cost no system call.
bool IsSameListFile(const std::wstring& path, const std::wstring& listPath);

// True when a file found with what its listing told (file) may be the list
// file whose identity is list, so that it must be looked at: where listings
// give file indexes (listingsGiveIndex), a file of the list's index. Where
// they give none (Windows): a link (a reparse point, whose listing shows the
// link and not the file it leads to); any file when the list has other names,
// since NTFS leaves the entry of a file's other hard link with the length and
// times it had when last used through that name; and a file whose listing
// shows the list's length and last-write time (Wine lists a POSIX symbolic
// link as the file it leads to). Never a folder.
bool MayBeListFile(const platform::TFileIdentity& list, const TFolderEntry& file,
                   bool listingsGiveIndex);

// The list file under every name that leads to it, for a search that leaves
// it out: it is looked at once before the search, and only the files found
// that may be it (MayBeListFile) are looked at again.
class TListIdentity {
 public:
  // listPath is the list's full path, or empty for none. A list that is not
  // there yet has no other name.
  explicit TListIdentity(const std::wstring& listPath);

  // True when the file found in folder, with what its listing told, is the
  // list file.
  bool IsListFile(const std::wstring& folder, const TFolderEntry& file) const;

 private:
  bool Known = false;
  platform::TFileIdentity List;
};

// A sum line in one of md5sum's formats: "<hex>  <name>" or, for ofBsd,
// "MD5 (<name>) = <hex>". A name that holds a backslash, a line feed or a
// carriage return has them escaped ("\\", "\n", "\r") and the line begins
// with a backslash, as coreutils writes and reads them.
std::wstring Md5sumLine(TOutputFormat format, const std::wstring& hex, const std::wstring& name);

// The width of the name column of a list whose digests have digestDigits
// hexadecimal digits: what a line of LineWidth leaves after a blank and the
// digest (46 for MD5).
constexpr std::int32_t ListNameWidth(std::size_t digestDigits) {
  return LineWidth - 1 - static_cast<std::int32_t>(digestDigits);
}

// The header of a list: its title line begins with ListTitleStart (then comes
// the version), an empty line, the column heading, the rule.
std::wstring ListTitleStart();
std::wstring ListColumnsLine(std::int32_t nameWidth);
std::wstring ListRuleLine();

// The line that stands before the files of a folder: "[<folder>]", control
// characters shown as "?".
std::wstring ListFolderLine(const std::wstring& folder);

// The name column's text for a file name, before padding to width: a name
// longer than width is cut to width - 3 characters and "...", and control
// characters become "?". Both the writer and the check of a list use it.
std::wstring ListNameField(const std::wstring& name, std::int32_t width);

}  // namespace hsum

#endif  // HSUM_LISTS_SUMLIST_H_
