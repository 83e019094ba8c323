// sumlist.h - the sum list file: the sums of a run as a plain-text report that
// is complete up to the last finished file.
//
// The list lives in RunState.SumList. The first save creates (or replaces) the
// file and keeps it open for the run; each later save writes the lines that are
// new since the previous one where the previous one ended, and rewrites the
// whole file by its name when the open file no longer has the length that the
// previous save left or has lost its name, so the file holds the bytes a full
// rewrite would give. Lines end with CR LF on every platform.
#ifndef HSUM_LISTS_SUMLIST_H_
#define HSUM_LISTS_SUMLIST_H_

#include <cstdint>
#include <string>

#include "console/format.h"
#include "run/runstate.h"

namespace hsum {

// Sets ListFileName to the absolute form of the "out:" switch's value, given;
// empty when the switch is missing or has no value.
void ResolveListFileName(RunState& state, const std::wstring& given);

// Builds the four header lines (an md5sum-format list has none) and, with a
// list file, saves it for the first time. False when that save failed; its
// message has gone to the standard error stream.
bool StartSumList(RunState& state);

// A sum line in one of md5sum's formats: "<hex>  <name>" or, for ofBsd,
// "MD5 (<name>) = <hex>". A name that holds a backslash, a line feed or a
// carriage return has them escaped ("\\", "\n", "\r") and the line begins
// with a backslash, as coreutils writes and reads them.
std::wstring Md5sumLine(TOutputFormat format, const std::wstring& hex, const std::wstring& name);

// True when path names the list file: its own path, or a path of the list's
// final name (letter case as the platform's paths take it) that names the same
// file, as through a linked folder or a hard link. A hard link under another
// name is not recognised.
bool IsSumListFile(const RunState& state, const std::wstring& path);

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

// Enters the file just hashed (CurrentPath, DigestHex), preceded by a folder
// line when its folder differs from the last one, and saves the list. An
// md5sum-format list gets one line ending in LF, named relative to the list's
// folder when the file lies below it, else by its full path. Raises
// EFCreateError or EWriteError when the save fails.
void AddFileSum(RunState& state);

// Brings the file on disk up to date with SumList. Raises EFCreateError
// ("Cannot create file ...") or EWriteError ("Stream write error").
void SaveSumList(RunState& state);

// Closes the list file at the end of the run; nothing without one. Raises
// EWriteError ("Stream write error") when the close fails.
void FinishSumList(RunState& state);

}  // namespace hsum

#endif  // HSUM_LISTS_SUMLIST_H_
