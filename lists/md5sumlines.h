// md5sumlines.h - the lines of md5sum's lists, as md5sum -c reads them:
// "<hex>  <name>" (text mode), "<hex> *<name>" (binary), "<hex> <name>" when
// the first valid line of that form has a single blank, a tab for that blank,
// md5sum --tag's "MD5 (<name>) = <hex>" and OpenSSL's "MD5(<name>)= <hex>";
// hex digits of either case; "\" before a line marks an escaped name ("\\",
// "\n", "\r"); leading blanks are skipped; lines that begin with "#" and empty
// lines are passed over.
#ifndef HSUM_LISTS_MD5SUMLINES_H_
#define HSUM_LISTS_MD5SUMLINES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "lists/listdigest.h"

namespace hsum {

struct TCheckList;

// Reads an md5sum list's lines into a list, each sum line an entry. Holds
// whether the list separates the name with a single blank, which its first
// valid line of the "<hex> <name>" forms decides for the whole list.
class TMd5sumLineReader {
 public:
  explicit TMd5sumLineReader(TCheckList& list) : List(list) {}

  // Reads one line; returns what is wrong with it, or nullptr.
  const wchar_t* Read(std::int64_t number, std::string_view line);

 private:
  enum TBlankMode { bmUndecided, bmYes, bmNo };

  const wchar_t* GnuLine(std::string_view line, std::string_view& name, TListDigest& digest,
                         bool& singleBlank) const;

  TCheckList& List;
  TBlankMode SingleBlank = bmUndecided;
  // An escaped name with its escapes undone.
  std::string Unescaped;
};

}  // namespace hsum

#endif  // HSUM_LISTS_MD5SUMLINES_H_
