// fieldclashes.cc - the files an hsum list cannot tell apart.
#include "lists/fieldclashes.h"

#include <algorithm>

#include "console/format.h"
#include "lists/hsumlines.h"
#include "lists/sumlist.h"
#include "platform/platform.h"
#include "targets/paths.h"

namespace hsum {

void TFieldClashes::Add(const std::wstring& path) {
  const std::wstring folder = PrintableText(FolderPart(path));
  const std::wstring name = NamePart(path);
  const std::wstring field = HsumNameFieldOf(name);
  std::string key = platform::ListFileBytes(folder);
  key += '\0';
  key += platform::ListFileBytes(field);
  // A field that is the name itself meets another file's only when that
  // one's was cut ("..." at its end), lost a character ("?"), or was made of
  // characters that the list's encoding lacks.
  const bool ascii = std::all_of(path.begin(), path.end(),
                                 [](wchar_t c) { return static_cast<std::uint32_t>(c) < 0x80; });
  const bool mayStandForAnother =
      field != name || !ascii || field.ends_with(L"...") || key.find('?') != std::string::npos;
  if (!mayStandForAnother) {
    LastPlainKey = std::move(key);
    return;
  }
  const std::wstring shown = folder + field;
  if (key == LastPlainKey) {
    // The plain name was never kept: it counts now, with this one.
    LastPlainKey.clear();
    Tally(key, shown);
  }
  Tally(std::move(key), shown);
}

void TFieldClashes::Tally(std::string key, const std::wstring& shown) {
  const std::int64_t files = ++Keys[std::move(key)];
  if (files == 1) return;
  // The first file of the field clashes too, now that a second has it.
  Clashing += files == 2 ? 2 : 1;
  if (First.empty()) First = shown;
}

std::wstring FieldClashesWarning(const TFieldClashes& clashes) {
  if (clashes.Count() == 0) return {};
  return std::to_wstring(clashes.Count()) +
         L" files of the list cannot be told apart by the names it gives them, which it cuts "
         L"to fit (the first: \"" +
         clashes.FirstField() + L"\"); -format:md5sum keeps every name";
}

}  // namespace hsum
