// paths.cc - splitting, joining and comparing paths by either platform's rules.
#include "targets/paths.h"

#include <utility>

namespace hsum {
namespace {

// Looks for the style's own delimiter only, so unlike IsFolderEnd it is false for "C:" and for a
// path that ends with the other style's delimiter.
bool EndsWithDelimiter(const std::wstring& path, TPathStyle style) {
  return !path.empty() && path.back() == PathDelimiterOf(style);
}

wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; }

}  // namespace

wchar_t PathDelimiterOf(TPathStyle style) { return style == psWindows ? L'\\' : L'/'; }

// Walks back from the end with i one past the character under test, so the unsigned index stops at
// 0 without wrapping. Under the Windows rules "C:x.txt" stops at the colon and gives 2.
std::size_t NameStart(std::wstring_view path, TPathStyle style) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsFolderEnd(path[i - 1], style)) return i;
  }
  return 0;
}

bool IsFolderEnd(wchar_t c, TPathStyle style) {
  return c == PathDelimiterOf(style) || (style == psWindows && c == L':');
}

std::wstring FolderPart(const std::wstring& path, TPathStyle style) {
  return path.substr(0, NameStart(path, style));
}

// Cuts at the same index as FolderPart, so the two results joined give the path back.
std::wstring NamePart(const std::wstring& path, TPathStyle style) {
  return path.substr(NameStart(path, style));
}

std::wstring DrivePart(const std::wstring& path, TPathStyle style) {
  const wchar_t delimiter = PathDelimiterOf(style);
  if (style == psPosix) {
    return !path.empty() && path[0] == delimiter ? std::wstring(1, delimiter) : std::wstring();
  }
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  if (path.size() >= 2 && path[0] == delimiter && path[1] == delimiter) {
    // "\\server\share": the share ends at the delimiter after it.
    const std::size_t serverEnd = path.find(delimiter, 2);
    if (serverEnd == path.npos) return path;
    // With no delimiter after the share, find returns npos and substr takes the whole text, as for
    // "\\server\share".
    return path.substr(0, path.find(delimiter, serverEnd + 1));
  }
  return {};
}

std::wstring ParentPath(const std::wstring& path, TPathStyle style) {
  std::wstring folder = FolderPart(path, style);
  // Such a folder is either empty or ends at a drive colon, as "C:" from "C:x.txt".
  if (!EndsWithDelimiter(folder, style)) return folder;
  // The delimiter of a root belongs to it: C:\ and \\server\share\'s double
  // start, or the POSIX "/".
  if (folder.size() == 1) return style == psWindows ? std::wstring() : folder;
  // At least two characters are left here. For "C:\foo" the one before the last is the colon, so
  // "C:\" stays whole; "C:\a\" has "a" there and becomes "C:\a".
  const wchar_t before = folder[folder.size() - 2];
  if (before == L':' || before == PathDelimiterOf(style)) return folder;
  folder.pop_back();
  return folder;
}

std::wstring AddTrailingDelimiter(const std::wstring& path, TPathStyle style) {
  return EndsWithDelimiter(path, style) ? path : path + PathDelimiterOf(style);
}

// Unlike ParentPath this spares no root: "C:\" becomes "C:" and "/" becomes empty.
std::wstring RemoveTrailingDelimiter(const std::wstring& path, TPathStyle style) {
  return EndsWithDelimiter(path, style) ? path.substr(0, path.size() - 1) : path;
}

bool IsDelimiterOfAnyStyle(wchar_t c) {
  return c == PathDelimiterOf(psPosix) || c == PathDelimiterOf(psWindows);
}

std::wstring WithDelimitersOf(std::wstring path, TPathStyle style) {
  for (wchar_t& c : path) {
    if (IsDelimiterOfAnyStyle(c)) c = PathDelimiterOf(style);
  }
  return path;
}

std::wstring FolderInStyle(std::wstring folder, TPathStyle style) {
  if (EndsWithDelimiter(folder, style)) return folder;
  return WithDelimitersOf(std::move(folder), style);
}

bool IsRootedPath(const std::wstring& path, TPathStyle style) {
  // The second test matters for a Windows path such as "\a", which is rooted but has no drive
  // part.
  return !DrivePart(path, style).empty() || (!path.empty() && path[0] == PathDelimiterOf(style));
}

std::wstring ExpandPath(const std::wstring& path) {
  // Whoever uses the path then meets the system's own refusal of it, for
  // that name, instead of an empty text that would name another file.
  std::wstring full = platform::FullPathName(path);
  return full.empty() ? path : full;
}

bool SamePath(const std::wstring& a, const std::wstring& b, TPathStyle style) {
  if (style == psPosix) return a == b;
  // Folding maps one character to one, so unequal lengths settle the answer, and the loop may
  // index b by a's size.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool HasWildcard(const std::wstring& path, TPathStyle style) {
  return NamePart(path, style).find_first_of(L"*?") != std::wstring::npos;
}

}  // namespace hsum
