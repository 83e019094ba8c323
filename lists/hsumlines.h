// hsumlines.h - the lines of hsum's own sum lists: the header, the folder
// lines and the file lines, as the writer (lists/sumlist) makes them.
#ifndef HSUM_LISTS_HSUMLINES_H_
#define HSUM_LISTS_HSUMLINES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lists/listlines.h"
#include "lists/sumlist.h"

namespace hsum {

struct TCheckList;

// The width of the name column of hsum's own lists, whose digests are MD5's
// 32 hexadecimal digits.
inline constexpr std::int32_t HsumNameWidth = ListNameWidth(32);

// The lines of an hsum list's header: a title line, an empty line, the column
// line and the rule.
inline constexpr std::size_t HsumHeaderLines = 4;

// A file line's name field as an entry keeps it: without the trailing blanks,
// which the padding and a name's own last blank share. Empty when the field is
// all blanks.
template <typename TChar>
std::basic_string_view<TChar> TrimNameField(std::basic_string_view<TChar> field) {
  const std::size_t end = field.find_last_not_of(TChar(' '));
  return field.substr(0, end == field.npos ? 0 : end + 1);
}

// The name field that hsum's writer makes of a file's name, trimmed as an
// entry's Name is: what the entries of the file's folder are compared with.
std::wstring HsumNameFieldOf(const std::wstring& name);

// Reads an hsum list's lines after its header into a list: each folder line
// into its Folders, each file line into an entry under the folder line above
// it. Holds that folder and which of the lists joined by cat the line is in.
class THsumLineReader {
 public:
  explicit THsumLineReader(TCheckList& list);

  // True when the first lines of a list (HsumHeaderLines of them) are an hsum
  // list's header. The title line says nothing about the files and is not
  // looked at.
  bool IsHeader(std::span<const TListLine> head) const;

  // Reads one line; returns what is wrong with it, or nullptr. A file line's
  // name field is at least HsumNameWidth bytes, more when it holds characters
  // of more than one byte. The header of a list joined on by cat is passed
  // over, and begins a new part.
  const wchar_t* Read(std::int64_t number, std::string_view line);

 private:
  const wchar_t* ReadFolderLine(std::string_view line);
  const wchar_t* ReadFileLine(std::int64_t number, std::string_view line);

  TCheckList& List;
  // The header's lines in the list file's encoding.
  const std::string ColumnsLine;
  const std::string Rule;
  const std::string TitleStart;
  // The last folder line's index in List.Folders; -1 before one or after a
  // bad one.
  std::int32_t Folder = -1;
  // The lists joined by cat before this line's.
  std::uint32_t Part = 0;
};

}  // namespace hsum

#endif  // HSUM_LISTS_HSUMLINES_H_
