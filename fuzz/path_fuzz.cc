// path_fuzz.cc - fuzzes path splitting, path expansion and FitPath on absolute POSIX paths.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "console/format.h"
#include "fuzz/fuzz_input.h"
#include "targets/paths.h"

namespace {

using hsum::fuzz::DescribeText;
using hsum::fuzz::Expect;

void CheckSplitting(const std::wstring& path, const std::string& detail) {
  const std::wstring folder = hsum::FolderPart(path);
  const std::wstring name = hsum::NamePart(path);
  Expect(folder + name == path, "FolderPart + NamePart is the path", detail);
  Expect(name.find(L'/') == std::wstring::npos, "a name holds no delimiter", detail);
  Expect(folder.empty() || folder.back() == L'/', "a folder part ends with its delimiter", detail);

  Expect(hsum::DrivePart(path) == (path.starts_with(L"/") ? L"/" : L""),
         "the drive part of a POSIX path is its root", detail);

  const std::wstring parent = hsum::ParentPath(path);
  Expect(folder.starts_with(parent), "the parent is a prefix of the folder part", detail);
  Expect(parent.size() + 1 >= folder.size(), "the parent drops at most one delimiter", detail);
  if (path.starts_with(L"/")) Expect(!parent.empty(), "an absolute path has a parent", detail);

  const std::wstring added = hsum::AddTrailingDelimiter(path);
  Expect(added.ends_with(L"/"), "AddTrailingDelimiter ends with a delimiter", detail);
  Expect(added == path || added == path + L"/", "AddTrailingDelimiter adds at most one", detail);
  const std::wstring removed = hsum::RemoveTrailingDelimiter(path);
  Expect(removed == path || removed + L"/" == path, "RemoveTrailingDelimiter drops at most one",
         detail);
  Expect(hsum::RemoveTrailingDelimiter(added) == removed, "removing after adding is removing alone",
         detail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hsum::fuzz::TFuzzInput input(data, size);
  const int width = input.Take<std::int16_t>();
  const std::wstring path = L"/" + input.RestAsText();
  std::string detail = "path " + DescribeText(path) + "\nwidth " + std::to_string(width);

  CheckSplitting(path, detail);

  const std::wstring full = hsum::ExpandPath(path);
  detail += "\nexpanded " + DescribeText(full);
  Expect(full.starts_with(L"/"), "an expanded path is absolute", detail);
  for (const wchar_t* step : {L"/./", L"/../", L"//"})
    Expect(full.find(step) == std::wstring::npos, "an expanded path has no . or .. or empty step",
           detail);
  Expect(!full.ends_with(L"/.") && !full.ends_with(L"/.."), "an expanded path ends in no . or ..",
         detail);
  Expect(hsum::ExpandPath(full) == full, "expanding twice changes nothing", detail);
  CheckSplitting(full, detail);

  const std::wstring fitted = hsum::FitPath(path, width);
  detail += "\nfitted " + DescribeText(fitted);
  Expect(fitted.ends_with(hsum::NamePart(full)), "FitPath keeps the name", detail);
  Expect(fitted.size() <= full.size(), "FitPath never lengthens the path", detail);
  Expect(fitted.starts_with(L"/"), "FitPath keeps the root", detail);
  // The first folder stays as well, unless the path holds no other delimiter.
  const std::size_t firstFolderEnd = full.find(L'/', 1);
  if (firstFolderEnd != std::wstring::npos)
    Expect(fitted.starts_with(full.substr(0, firstFolderEnd + 1)), "FitPath keeps the first folder",
           detail);

  const auto fullWidth = static_cast<int>(full.size());
  Expect(hsum::FitPath(path, fullWidth) == full, "a path that fits is returned whole", detail);
  Expect(hsum::FitPath(path, std::numeric_limits<int>::max()) == full,
         "a path that fits is returned whole", detail);
  if (width >= fullWidth) Expect(fitted == full, "a path that fits is returned whole", detail);
  return 0;
}
