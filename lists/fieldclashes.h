// fieldclashes.h - the files of an hsum list that its name fields cannot
// tell apart: names cut to fit the column, control characters shown as "?",
// a lost trailing blank. A check pairs such files by digest alone, so the
// run or update that writes the list says so.
#ifndef HSUM_LISTS_FIELDCLASHES_H_
#define HSUM_LISTS_FIELDCLASHES_H_

#include <cstdint>
#include <string>
#include <unordered_map>

namespace hsum {

// Takes the paths of an hsum list's files in the order they are written and
// counts the files whose folder line and name field another file shares.
// Only names whose field may stand for another name are kept, so that a
// list of plain names costs no memory and little time.
class TFieldClashes {
 public:
  void Add(const std::wstring& path);

  // The files that share their folder and field with another.
  std::int64_t Count() const { return Clashing; }
  // The first field that more than one file has, as a check shows it: the
  // folder followed by the field.
  const std::wstring& FirstField() const { return First; }

 private:
  void Tally(std::string key, const std::wstring& shown);

  // How many files have each key (the field's folder and field as the list's
  // bytes).
  std::unordered_map<std::string, std::int64_t> Keys;
  // The last file whose field is its own name, which no other can take.
  std::wstring LastPlainPath;
  std::int64_t Clashing = 0;
  std::wstring First;
};

// The warning of a list whose fields cannot tell clashes.Count() files
// apart; empty when there are none.
std::wstring FieldClashesWarning(const TFieldClashes& clashes);

}  // namespace hsum

#endif  // HSUM_LISTS_FIELDCLASHES_H_
