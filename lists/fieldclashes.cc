// fieldclashes.cc - the files an hsum list cannot tell apart.
#include "lists/fieldclashes.h"

#include <algorithm>

#include "console/format.h"
#include "lists/hsumlines.h"
#include "lists/sumlist.h"
#include "platform/platform.h"
#include "targets/paths.h"

namespace hsum {

namespace {

// The key of a file's field: its folder line's text and its name field, in
// the list's bytes.
std::string FieldKey(const std::wstring& folder, const std::wstring& field) {
  std::string key = platform::ListFileBytes(PrintableText(folder));
  key += '\0';
  key += platform::ListFileBytes(field);
  return key;
}

// True when the field of the name may be another name's too: it was cut
// ("..." at its end), lost a character ("?") or a trailing blank, or has
// characters that the list's encoding may lack; or it is a name that looks
// like such a field.
bool MayStandForAnother(std::wstring_view name) {
  return name.size() > static_cast<std::size_t>(HsumNameWidth) || name.ends_with(L' ') ||
         name.ends_with(L"...") || std::any_of(name.begin(), name.end(), [](wchar_t c) {
           return IsControlCharacter(c) || c == L'?' || static_cast<std::uint32_t>(c) >= 0x80;
         });
}

}  // namespace

void TFieldClashes::Add(const std::wstring& path) {
  const std::wstring name = NamePart(path);
  if (!MayStandForAnother(name)) {
    LastPlainPath = path;
    return;
  }
  const std::wstring folder = FolderPart(path);
  const std::wstring field = HsumNameFieldOf(name);
  std::string key = FieldKey(folder, field);
  const std::wstring shown = PrintableText(folder) + field;
  // A name that lost its trailing blank takes the field of the plain name
  // without it, which sorts just before it and was not kept.
  if (!LastPlainPath.empty() &&
      FieldKey(FolderPart(LastPlainPath), NamePart(LastPlainPath)) == key) {
    LastPlainPath.clear();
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
