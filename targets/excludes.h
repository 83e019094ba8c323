// excludes.h - the masks that leave files and folders out of what hsum
// selects (-x:<mask>).
#ifndef HSUM_TARGETS_EXCLUDES_H_
#define HSUM_TARGETS_EXCLUDES_H_

#include <string>
#include <string_view>
#include <vector>

#include "targets/paths.h"

namespace hsum {

// Masks with "*" and "?" as hsum's own matcher reads them (text/mask.h),
// letter case compared as the style's paths compare it. A mask without a
// delimiter matches the name of a file or folder anywhere; one with a
// delimiter ("/", and "\" on Windows) matches the whole path below the
// folder that a search starts from, and a delimiter in front of it says no
// more than that. A folder that is left out is not searched.
class TExcludes {
 public:
  explicit TExcludes(TPathStyle style = HostPathStyle) : Style(style) {}

  void Add(const std::wstring& mask);
  bool Empty() const { return NameMasks.empty() && PathMasks.empty(); }

  // True when the file or folder at relative, a path below the folder a
  // search starts from in the style's delimiters, without a trailing one,
  // is left out by its own name or path: the folders on its way are not
  // looked at, since a search never enters one that is left out.
  bool LeavesOut(std::wstring_view relative) const;

  // True when the file at path, or a folder on its way below base (a folder
  // that ends with a delimiter), is left out. A path that does not lie below
  // base is judged by its name alone.
  bool LeavesOutBelow(const std::wstring& path, const std::wstring& base) const;

 private:
  TPathStyle Style;
  std::vector<std::wstring> NameMasks;
  std::vector<std::wstring> PathMasks;
};

}  // namespace hsum

#endif  // HSUM_TARGETS_EXCLUDES_H_
