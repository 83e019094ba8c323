// sumlist.cc - the sum list file.
#include "lists/sumlist.h"

#include <algorithm>

#include "console/errors.h"
#include "console/format.h"
#include "console/version.h"
#include "platform/platform.h"
#include "targets/paths.h"

namespace hsum {
namespace {

// Appends a line and its CR LF to the list's bytes.
void AddListLine(RunState& state, const std::wstring& line) {
  state.SumList += platform::ListFileBytes(line);
  state.SumList += "\r\n";
}

}  // namespace

void ResolveListFileName(RunState& state, const std::wstring& given) {
  state.ListFileName = given.empty() ? std::wstring() : ExpandPath(given);
}

bool StartSumList(RunState& state) {
  state.NameWidth = ListNameWidth(state.Hasher->DigestTextHex(L"").size());
  if (state.Format == ofHsum) {
    AddListLine(state, TitleVersionLine(AppTitle));
    AddListLine(state, L"");
    AddListLine(state, ListColumnsLine(state.NameWidth));
    AddListLine(state, ListRuleLine());
  }
  if (state.ListFileName.empty()) return true;
  try {
    SaveSumList(state);
  } catch (const EHsumError& error) {
    state.Console.WriteErrorLine(error.Message);
    return false;
  }
  return true;
}

bool IsSumListFile(const RunState& state, const std::wstring& path) {
  if (state.ListFileName.empty()) return false;
  if (SamePath(path, state.ListFileName)) return true;
  // Through a linked folder or a hard link the list has other paths. Only a
  // file of the list's own name is looked up, so that the other files of a
  // run cost no system call.
  return SamePath(NamePart(path), NamePart(state.ListFileName)) &&
         platform::SameFile(path, state.ListFileName);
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
  std::wstring line = escapes ? L"\\" : L"";
  if (format == ofBsd) return line + L"MD5 (" + escaped + L") = " + hex;
  return line + hex + L"  " + escaped;
}

namespace {

// An md5sum-format list names a file below its own folder relative to it, so
// that the list and its files can move together; any other by its full path.
// Folders are separated by "/" on every platform, as md5sum's lists have them
// (no Windows name holds a "/"), so that a list checks out on either.
std::wstring NameInList(const RunState& state) {
  const std::wstring folder = FolderPart(state.ListFileName);
  const std::wstring& path = state.CurrentPath;
  std::wstring name = path;
  if (path.size() > folder.size() && SamePath(path.substr(0, folder.size()), folder)) {
    name = path.substr(folder.size());
  }
  if constexpr (platform::IsWindows) std::replace(name.begin(), name.end(), L'\\', L'/');
  return name;
}

}  // namespace

void AddFileSum(RunState& state) {
  if (state.Format != ofHsum) {
    state.SumList +=
        platform::Utf8Bytes(Md5sumLine(state.Format, state.DigestHex, NameInList(state)));
    state.SumList += '\n';
    SaveSumList(state);
    return;
  }
  const std::wstring folder = FolderPart(state.CurrentPath);
  if (!SamePath(folder, state.LastFolder)) {
    AddListLine(state, ListFolderLine(folder));
    state.LastFolder = folder;
  }
  const std::wstring field = ListNameField(NamePart(state.CurrentPath), state.NameWidth);
  AddListLine(state, PadRight(field, state.NameWidth) + L" " + state.DigestHex);
  SaveSumList(state);
}

void SaveSumList(RunState& state) {
  platform::TSaveResult result = platform::srLengthChanged;
  std::uint32_t errorCode = 0;
  if (state.ListFile) {
    result = platform::WriteListFileAt(*state.ListFile, static_cast<std::int64_t>(state.SavedBytes),
                                       std::string_view(state.SumList).substr(state.SavedBytes));
  }
  // A write that failed has been cut back to the last save's end, so the list
  // holds every finished file and no torn line.
  if (result == platform::srWriteFailed) throw EWriteError(L"Stream write error");
  // A file that changed or lost its name gets the whole list by the file's
  // name. The old file is closed first: Windows keeps a deleted file's name
  // until its last handle is gone.
  if (result != platform::srOk) {
    state.ListFile.reset();
    result = platform::CreateListFile(state.ListFileName, state.SumList, state.ListFile, errorCode);
  }
  if (result == platform::srCannotCreate) {
    throw EFCreateError(L"Cannot create file \"" + state.ListFileName + L"\". " +
                        TrimErrorText(platform::SystemErrorText(errorCode)));
  }
  if (result != platform::srOk) throw EWriteError(L"Stream write error");
  state.SavedBytes = state.SumList.size();
}

void FinishSumList(RunState& state) {
  if (!state.ListFile) return;
  if (!platform::CloseListFile(std::move(state.ListFile))) {
    throw EWriteError(L"Stream write error");
  }
}

}  // namespace hsum
