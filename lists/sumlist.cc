// sumlist.cc - the sum list file.
#include "lists/sumlist.h"

#include <algorithm>

#include "console/errors.h"
#include "console/format.h"
#include "console/version.h"
#include "platform/platform.h"
#include "targets/paths.h"

namespace hsum {

// Turns finished files and their digests into the text of a sum list and keeps the copy on disk in
// step with it. Start puts the header into Lines and makes the first save; each Add has Writer
// append a file's line to Lines and then calls Save, which passes on the bytes past SavedBytes;
// Finish closes the file. The identity functions tell whether a file found is the list itself. The
// line functions hold the layout of both list kinds.
TSumList::TSumList(TConsole& console, TOutputFormat format, const std::wstring& given,
                   std::size_t digestDigits)
    : Console(console),
      Format(format),
      FileName(given.empty() ? std::wstring() : ExpandPath(given)),
      NameWidth(ListNameWidth(digestDigits)),
      Writer(format, FileName, NameWidth),
      File(FileName) {}

TListLineWriter::TListLineWriter(TOutputFormat format, const std::wstring& listPath,
                                 std::int32_t nameWidth)
    : Format(format), ListFolder(FolderPart(listPath)), NameWidth(nameWidth) {}

namespace {

// Appends the text in UTF-8, or in the list file's own encoding. ASCII is
// itself in both: most lines need no converter.
void AppendText(const std::wstring& text, bool utf8, std::string& out) {
  // The cast makes a negative value of a signed wchar_t large, so it cannot pass for ASCII.
  if (std::all_of(text.begin(), text.end(),
                  [](wchar_t c) { return static_cast<std::uint32_t>(c) < 0x80; })) {
    out.append(text.begin(), text.end());
  } else {
    out += utf8 ? platform::Utf8Bytes(text) : platform::ListFileBytes(text);
  }
}

}  // namespace

void TListLineWriter::AppendLine(const std::wstring& line, std::string& out) const {
  AppendText(line, false, out);
  out += "\r\n";
}

void TListLineWriter::AppendHeader(std::string& out) const {
  if (Format != ofHsum) return;
  AppendLine(TitleVersionLine(AppTitle), out);
  AppendLine(L"", out);
  AppendLine(ListColumnsLine(NameWidth), out);
  AppendLine(ListRuleLine(), out);
}

// The header goes into Lines even without a list file, so Bytes() has it. Only this first save
// turns a failure into a message and false; a failure in Add or Save reaches the caller as an
// exception.
bool TSumList::Start() {
  Writer.AppendHeader(Lines);
  if (!HasFile()) return true;
  try {
    Save();
  } catch (const EHsumError& error) {
    Console.WriteErrorLine(error.Message);
    if (!error.Detail.empty()) Console.WriteErrorLine(error.Detail);
    return false;
  }
  return true;
}

bool IsSameListFile(const std::wstring& path, const std::wstring& listPath) {
  if (SamePath(path, listPath)) return true;
  return SamePath(NamePart(path), NamePart(listPath)) && platform::SameFile(path, listPath);
}

bool MayBeListFile(const platform::TFileIdentity& list, const TFolderEntry& file,
                   bool listingsGiveIndex) {
  if ((file.Attributes & platform::aDirectory) != 0) return false;
  if (listingsGiveIndex) return file.FileIndex == list.Index;
  return (file.Attributes & platform::aReparsePoint) != 0 || list.Links > 1 ||
         (file.Size == list.Size && file.Modified == list.Modified);
}

TListIdentity::TListIdentity(const std::wstring& listPath) {
  // An empty path or a failed lookup leaves Known false, and IsListFile then answers false for
  // every file.
  Known = !listPath.empty() && platform::GetFileIdentity(listPath, List);
}

bool TListIdentity::IsListFile(const std::wstring& folder, const TFolderEntry& file) const {
  if (!Known || !MayBeListFile(List, file, platform::ListingsGiveFileIndex)) return false;
  platform::TFileIdentity found;
  // Name is joined to folder as it stands, so folder must end with a path delimiter.
  return platform::GetFileIdentity(folder + file.Name, found) && platform::IsSameFile(found, List);
}

bool TSumList::IsListFile(const std::wstring& path) const {
  return HasFile() && IsSameListFile(path, FileName);
}

std::wstring ListTitleStart() { return std::wstring(AppTitle) + L" R"; }

std::wstring ListColumnsLine(std::int32_t nameWidth) {
  return PadRight(L"Filename", nameWidth) + L" MD5 sum";
}

std::wstring ListRuleLine() { return std::wstring(LineWidth, L'-'); }

std::wstring ListFolderLine(const std::wstring& folder) {
  return L"[" + PrintableText(folder) + L"]";
}

std::wstring ListNameField(const std::wstring& name, std::int32_t width) {
  if (static_cast<std::int32_t>(name.size()) <= width) return PrintableText(name);
  // At width 46 a name of 47 characters becomes its first 43 and "...", again 46. The width must
  // be at least 3, or the subtraction wraps round and nothing is cut.
  return PrintableText(name.substr(0, static_cast<std::size_t>(width) - 3) + L"...");
}

std::wstring Md5sumLine(TOutputFormat format, const std::wstring& hex, const std::wstring& name) {
  std::wstring escaped;
  escaped.reserve(name.size());
  bool escapes = false;
  for (const wchar_t c : name) {
    const wchar_t* escape = c == L'\\'   ? L"\\\\"
                            : c == L'\n' ? L"\\n"
                            : c == L'\r' ? L"\\r"
                                         : nullptr;
    if (escape == nullptr) {
      escaped += c;
    } else {
      escaped += escape;
      escapes = true;
    }
  }
  // The mark stands before the whole line, tag form included: the name a\b gives \<hex>  a\\b.
  std::wstring line = escapes ? L"\\" : L"";
  if (format == ofBsd) return line + L"MD5 (" + escaped + L") = " + hex;
  return line + hex + L"  " + escaped;
}

// An md5sum-format list names a file below its own folder relative to it, so
// that the list and its files can move together; any other by its full path.
// Folders are separated by "/" on every platform, as md5sum's lists have them
// (no Windows name holds a "/"), so that a list checks out on either.
std::wstring TListLineWriter::NameInList(const std::wstring& path) const {
  std::wstring name = path;
  // For a list in /d/, /d/sub/c.txt becomes sub/c.txt, while /e/a.txt keeps its full path.
  if (path.size() > ListFolder.size() && SamePath(path.substr(0, ListFolder.size()), ListFolder)) {
    name = path.substr(ListFolder.size());
  }
  // This comes before the escaping in Md5sumLine, so Windows separators are not doubled. Elsewhere
  // a backslash is part of the name and stays for the escaping.
  if constexpr (platform::IsWindows) std::replace(name.begin(), name.end(), L'\\', L'/');
  return name;
}

void TListLineWriter::AppendFile(const std::wstring& path, const std::wstring& digestHex,
                                 std::string& out) {
  if (Format != ofHsum) {
    AppendText(Md5sumLine(Format, digestHex, NameInList(path)), true, out);
    out += '\n';
    return;
  }
  const std::wstring folder = FolderPart(path);
  // Only the last folder is remembered: /d/, /d/sub/ and /d/ again give three folder lines.
  if (!SamePath(folder, LastFolder)) {
    AppendLine(ListFolderLine(folder), out);
    LastFolder = folder;
  }
  const std::wstring field = ListNameField(NamePart(path), NameWidth);
  AppendLine(PadRight(field, NameWidth) + L" " + digestHex, out);
}

void TSumList::Add(const std::wstring& path, const std::wstring& digestHex) {
  if (!HasFile()) return;
  if (Format == ofHsum) FieldClashes.Add(path);
  Writer.AppendFile(path, digestHex, Lines);
  Save();
}

void TSumList::Save() {
  // A file that changed or lost its name gets the whole list by the file's
  // name.
  if (!File.Append(std::string_view(Lines).substr(SavedBytes))) {
    File.Write([this](const TListFile::TChunkSink& sink) { sink(Lines); });
  }
  // Reached only when a write succeeded; after an exception the unsaved lines still count as new
  // for the next save.
  SavedBytes = Lines.size();
}

void TSumList::Finish() { File.Close(); }

}  // namespace hsum
