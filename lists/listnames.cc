// listnames.cc - where the names of an md5sum list lead.
#include "lists/listnames.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "targets/paths.h"

namespace hsum {
namespace {

// The parts of a rooted path between its delimiters, empty ones included.
std::vector<std::wstring_view> PartsOf(std::wstring_view path) {
  std::vector<std::wstring_view> parts;
  // Starting at 1 skips the leading delimiter, and a trailing one yields a last empty part:
  // "/a//b/" gives "a", "", "b" and "". The parts are views into path, which must outlive them.
  for (std::size_t start = 1; start <= path.size();) {
    const std::size_t end = std::min(path.find(platform::PathDelimiter, start), path.size());
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool IsPlainPart(std::wstring_view part) { return !part.empty() && part != L"." && part != L".."; }

}  // namespace

std::optional<std::wstring> Md5sumNamePath(const std::wstring& baseFolder, std::wstring name) {
  if constexpr (platform::IsWindows) {
    // Converted before the test, so that "//server/x" is refused too.
    name = WithDelimitersOf(std::move(name));
    if (name.size() >= 2 && name[0] == L'\\' && name[1] == L'\\') return std::nullopt;
  }
  const std::wstring path = IsRootedPath(name) ? name : baseFolder + name;
  return platform::IsWindows ? ExpandPath(path) : path;
}

std::wstring OpenedPath(const std::wstring& path) {
  if (platform::IsWindows || path.empty() || path.front() != platform::PathDelimiter) return path;
  const std::vector<std::wstring_view> parts = PartsOf(path);
  if (std::all_of(parts.begin(), parts.end(), IsPlainPart)) return path;
  const std::wstring root(1, platform::PathDelimiter);
  // The path so far, without a final delimiter unless it is the root: "/a/./b/../c" grows to
  // "/a/b", falls back to "/a" and ends as "/a/c", if "/a/b" is a folder and no link.
  std::wstring opened = root;
  for (const std::wstring_view part : parts) {
    if (IsPlainPart(part)) {
      if (opened != root) opened += platform::PathDelimiter;
      opened += part;
      continue;
    }
    // An empty part or "." changes nothing, and the root is its own parent.
    if (part != L".." || opened == root) continue;
    std::uint32_t attributes = 0;
    // Without this test "f/../g" would lead to "g" even where f is a file.
    if (platform::GetPathAttributes(opened, attributes) != platform::eSuccess ||
        (attributes & platform::aDirectory) == 0) {
      return {};
    }
    // A link's ".." is its target's parent.
    if ((attributes & platform::aReparsePoint) != 0) opened = platform::ResolvedLinkPath(opened);
    opened = FolderPart(opened);
    // FolderPart keeps the final delimiter, which comes off here except at the root.
    if (opened.size() > 1) opened.pop_back();
  }
  return opened;
}

}  // namespace hsum
