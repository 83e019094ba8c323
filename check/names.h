// names.h - where the names of a list lead: an md5sum list's names as md5sum
// would open them, and whether a path names a file at all.
#ifndef HSUM_CHECK_NAMES_H_
#define HSUM_CHECK_NAMES_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace hsum {

// Why a name was refused, in the report of its line.
inline constexpr std::wstring_view RefusedPathReason = L"network and device paths are refused";

// True when nothing is at path, or a link that leads nowhere, as md5sum sees
// it: its file is missing. Anything else that is there but cannot be read is
// not missing.
bool IsMissing(const std::wstring& path);

// Resolves an md5sum list's names to paths. Holds the folder that relative
// names start from: -root:, the list's own folder, or the current one for a
// list that comes through a pipe.
class TMd5sumNames {
 public:
  // baseFolder ends with a delimiter.
  explicit TMd5sumNames(std::wstring baseFolder) : Base(std::move(baseFolder)) {}

  const std::wstring& BaseFolder() const { return Base; }

  // The path that name leads to, opened as md5sum opens it
  // (Md5sumNamePath); nullopt for a name that is refused.
  std::optional<std::wstring> Resolve(std::wstring name) const;

 private:
  const std::wstring Base;
};

}  // namespace hsum

#endif  // HSUM_CHECK_NAMES_H_
