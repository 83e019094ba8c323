// md5sumlines.cc - reading the lines of md5sum's lists.
#include "lists/md5sumlines.h"

#include <algorithm>

#include "lists/checklist.h"

namespace hsum {
namespace {

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipBlanks(std::string_view line, std::size_t from) {
  while (from < line.size() && IsBlankOrTab(line[from])) ++from;
  return from;
}

// True when the line starts like a BSD tag line of some checksum type:
// "<letters, digits, '-'> (".
bool LooksLikeTagLine(std::string_view line) {
  const std::size_t open = line.find(" (");
  if (open == 0 || open == std::string_view::npos) return false;
  return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(open), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// The name with md5sum's escapes ("\\", "\n", "\r") undone; false on any other
// backslash.
bool Unescape(std::string_view name, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '\\') {
      out += name[i];
      continue;
    }
    if (++i == name.size()) return false;
    const char c = name[i] == '\\' ? '\\' : name[i] == 'n' ? '\n' : name[i] == 'r' ? '\r' : '\0';
    if (c == '\0') return false;
    out += c;
  }
  return true;
}

// "MD5 (<name>) = <hex>", and OpenSSL's "MD5(<name>)= <hex>": the name ends
// at the last ")", and blanks or tabs may stand around the "=".
const wchar_t* TagLine(std::string_view line, std::string_view& name, TListDigest& digest) {
  line.remove_prefix(line.starts_with("MD5 (") ? 5 : 4);
  const std::size_t close = line.rfind(')');
  std::size_t equals = close == std::string_view::npos ? close : SkipBlanks(line, close + 1);
  if (equals == std::string_view::npos || equals == line.size() || line[equals] != '=')
    return L"no \") = \" after the file name";
  if (!ParseListDigest(line.substr(SkipBlanks(line, equals + 1)), digest))
    return L"MD5 sum is not 32 hex digits";
  name = line.substr(0, close);
  return nullptr;
}

}  // namespace

const wchar_t* TMd5sumLineReader::Read(std::int64_t number, std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return List.LinesToRewrite ? L"empty line" : nullptr;
  if (line[start] == '#') return List.LinesToRewrite ? L"comment line" : nullptr;
  line.remove_prefix(start);
  const bool escaped = line.starts_with('\\');
  if (escaped) line.remove_prefix(1);
  std::string_view name;
  TListDigest digest{};
  bool singleBlank = false;
  const bool isTag = line.starts_with("MD5 (") || line.starts_with("MD5(");
  const wchar_t* problem =
      isTag ? TagLine(line, name, digest) : GnuLine(line, name, digest, singleBlank);
  if (problem != nullptr) return problem;
  if (escaped) {
    if (!Unescape(name, Unescaped)) return L"bad escape in the file name";
    name = Unescaped;
  }
  if (name.empty()) return L"no file name";
  // The first valid line of the "<hex> <name>" forms decides between one
  // blank and a blank and a mode character for the whole list.
  if (!isTag && SingleBlank == bmUndecided) SingleBlank = singleBlank ? bmYes : bmNo;
  if (List.EntryCount == 0) List.FirstLineTagged = isTag;
  List.AddEntry(number, -1, 0, name, digest);
  return nullptr;
}

// "<hex>  <name>", "<hex> *<name>", or "<hex> <name>" in a single-blank list.
const wchar_t* TMd5sumLineReader::GnuLine(std::string_view line, std::string_view& name,
                                          TListDigest& digest, bool& singleBlank) const {
  const auto hexEnd = static_cast<std::size_t>(
      std::find_if(line.begin(), line.end(), [](char c) { return !IsHexDigit(c); }) - line.begin());
  // A tab separates as a blank does.
  if (hexEnd == ListDigestDigits && (hexEnd == line.size() || !IsBlankOrTab(line[hexEnd])))
    return L"no blank after the MD5 sum";
  if (hexEnd != ListDigestDigits) {
    if (hexEnd > 0 && (hexEnd == line.size() || line[hexEnd] == ' '))
      return L"MD5 sum is not 32 hex digits";
    return LooksLikeTagLine(line) ? L"checksum type is not MD5" : L"not an MD5 sum line";
  }
  ParseListDigest(line.substr(0, ListDigestDigits), digest);
  const std::string_view rest = line.substr(ListDigestDigits + 1);
  const bool modeCharacter = rest.starts_with(' ') || rest.starts_with('*');
  singleBlank = SingleBlank == bmUndecided ? !modeCharacter : SingleBlank == bmYes;
  if (!singleBlank && !modeCharacter) return L"one blank before the file name, unlike the list";
  name = singleBlank ? rest : rest.substr(1);
  return nullptr;
}

}  // namespace hsum
