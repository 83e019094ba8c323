// hsumlines.cc - reading the lines of hsum's own sum lists.
#include "lists/hsumlines.h"

#include <algorithm>

#include "lists/checklist.h"
#include "lists/listdigest.h"
#include "platform/platform.h"
#include "targets/paths.h"

namespace hsum {
namespace {

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::wstring HsumNameFieldOf(const std::wstring& name) {
  return std::wstring(TrimNameField<wchar_t>(ListNameField(name, HsumNameWidth)));
}

THsumLineReader::THsumLineReader(TCheckList& list)
    : List(list),
      ColumnsLine(platform::ListFileBytes(ListColumnsLine(HsumNameWidth))),
      Rule(platform::ListFileBytes(ListRuleLine())),
      TitleStart(platform::ListFileBytes(ListTitleStart())) {}

bool THsumLineReader::IsHeader(std::span<const TListLine> head) const {
  return head.size() == HsumHeaderLines && !head[1].TooLong && head[1].Text.empty() &&
         head[2].Text == ColumnsLine && head[3].Text == Rule;
}

const wchar_t* THsumLineReader::Read(std::int64_t number, std::string_view line) {
  if (line.find_first_not_of(' ') == std::string_view::npos) {
    return List.LinesToRewrite ? L"empty line" : nullptr;
  }
  // Lists joined by cat each bring their header; a folder line follows it.
  // A title line is shorter than any file line, whose name may begin with
  // the title's text as well.
  const bool isTitle = line.starts_with(TitleStart) && line.size() < LineWidth;
  const bool isHeader = line == ColumnsLine || isTitle || line == Rule;
  if (isHeader && List.LinesToRewrite) return L"header of another list";
  if (line == ColumnsLine || isTitle) return nullptr;
  if (line == Rule) {
    Folder = -1;
    ++Part;
    return nullptr;
  }
  if (line.starts_with('[') && line.ends_with(']')) return ReadFolderLine(line);
  return ReadFileLine(number, line);
}

const wchar_t* THsumLineReader::ReadFolderLine(std::string_view line) {
  const std::string_view folder = line.substr(1, line.size() - 2);
  // The files that follow a bad folder line have no folder either.
  Folder = -1;
  // Either delimiter: a list made on the other platform is checked with
  // -root:, which turns the delimiters round.
  if (folder.empty() || !IsDelimiterOfAnyStyle(static_cast<unsigned char>(folder.back())))
    return L"folder does not end with a delimiter";
  Folder = static_cast<std::int32_t>(List.Folders.size());
  List.Folders.push_back(List.Texts.Add(folder));
  return nullptr;
}

const wchar_t* THsumLineReader::ReadFileLine(std::int64_t number, std::string_view line) {
  const std::size_t fieldEnd = line.size() - std::min(line.size(), ListDigestDigits + 1);
  if (line.size() < static_cast<std::size_t>(LineWidth) || line[fieldEnd] != ' ')
    return L"neither a folder line nor a file line";
  const std::string_view hex = line.substr(fieldEnd + 1);
  TListDigest digest{};
  if (!std::all_of(hex.begin(), hex.end(), IsLowerHex) || !ParseListDigest(hex, digest))
    return L"MD5 sum is not 32 lower-case hex digits";
  const std::string_view name = TrimNameField(line.substr(0, fieldEnd));
  if (name.empty()) return L"no file name";
  if (Folder < 0) return L"no folder line before the file line";
  List.AddEntry(number, Folder, Part, name, digest);
  return nullptr;
}

}  // namespace hsum
