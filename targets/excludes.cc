// excludes.cc - the masks of -x:.
#include "targets/excludes.h"

#include <algorithm>

#include "text/mask.h"

namespace hsum {

void TExcludes::Add(const std::wstring& mask) {
  // A "\" is a character of a POSIX name.
  std::wstring own = Style == psWindows ? WithDelimitersOf(mask, Style) : mask;
  const wchar_t delimiter = PathDelimiterOf(Style);
  if (own.find(delimiter) == std::wstring::npos) {
    NameMasks.push_back(std::move(own));
    return;
  }
  // "/build" and "build/" say where the mask's path starts and that it is a
  // folder; the paths it is matched with have neither delimiter.
  if (own.front() == delimiter) own.erase(0, 1);
  if (!own.empty() && own.back() == delimiter) own.pop_back();
  if (own.empty()) return;
  (own.find(delimiter) == std::wstring::npos ? NameMasks : PathMasks).push_back(std::move(own));
}

bool TExcludes::LeavesOut(std::wstring_view relative) const {
  const bool ignoreCase = Style == psWindows;
  const std::wstring_view name = relative.substr(NameStart(relative, Style));
  const auto matches = [ignoreCase](std::wstring_view text) {
    return [text, ignoreCase](const std::wstring& mask) {
      return MatchesMask(text, mask, ignoreCase);
    };
  };
  return std::any_of(NameMasks.begin(), NameMasks.end(), matches(name)) ||
         std::any_of(PathMasks.begin(), PathMasks.end(), matches(relative));
}

bool TExcludes::LeavesOutBelow(const std::wstring& path, const std::wstring& base) const {
  if (Empty()) return false;
  if (path.size() <= base.size() || !SamePath(path.substr(0, base.size()), base, Style)) {
    return LeavesOut(path.substr(NameStart(path, Style)));
  }
  const std::wstring_view relative = std::wstring_view(path).substr(base.size());
  const wchar_t delimiter = PathDelimiterOf(Style);
  for (std::size_t end = relative.find(delimiter); end != std::wstring_view::npos;
       end = relative.find(delimiter, end + 1)) {
    if (LeavesOut(relative.substr(0, end))) return true;
  }
  return LeavesOut(relative);
}

}  // namespace hsum
