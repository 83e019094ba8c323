// fieldclashes_test.cc - tests of the files an hsum list cannot tell apart.
#include "lists/fieldclashes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_files.h"

namespace hsum {
namespace {

using testing_support::NativePath;

// 43 characters: a name that begins with them and is longer than the name
// column is cut to them and "...".
const std::wstring Long = L"2023-07-15 Family trip to the lake house - ";

// Paths are written with "/" in the order of the list, which matters to the result. First stays
// empty when no files clash.
struct TClashCase {
  const char* What;
  std::vector<std::wstring> Paths;
  std::int64_t Count;
  std::wstring First;
};

TEST(FieldClashesTest, CountsTheFilesOfFieldsThatStandForSeveral) {
  const std::wstring ctrl(1, L'\x01');
  // In "three cut to one field" the second file adds 2, for itself and the first, and the third
  // adds 1; the plain x.jpg between them changes nothing. In "a lost trailing blank" the plain
  // name is merely remembered until "name " turns up with the same field, and then both are
  // counted. Names that differ early keep their "A" and "B" within the 43 characters left by the
  // cut.
  const std::vector<TClashCase> cases = {
      {"plain names", {L"/p/a.jpg", L"/p/b.jpg", L"/q/a.jpg"}, 0, L""},
      {"long names that differ early",
       {L"/p/A" + Long + L"1.jpg", L"/p/B" + Long + L"2.jpg"},
       0,
       L""},
      {"three cut to one field",
       {L"/p/" + Long + L"photo 001.jpg", L"/p/" + Long + L"photo 002.jpg", L"/p/x.jpg",
        L"/p/" + Long + L"photo 003.jpg"},
       3,
       L"/p/" + Long + L"..."},
      {"one field in two folders", {L"/p/" + Long + L"1.jpg", L"/q/" + Long + L"2.jpg"}, 0, L""},
      {"a folder that comes back",
       {L"/p/" + Long + L"1.jpg", L"/p/sub/a", L"/p/" + Long + L"2.jpg"},
       2,
       L"/p/" + Long + L"..."},
      {"a control character and a question mark", {L"/p/a" + ctrl, L"/p/a?"}, 2, L"/p/a?"},
      {"a name of the cut field's own text",
       {L"/p/" + Long + L"...", L"/p/" + Long + L"photo 001.jpg"},
       2,
       L"/p/" + Long + L"..."},
      {"a lost trailing blank", {L"/p/name", L"/p/name "}, 2, L"/p/name"},
      {"two trailing blanks", {L"/p/name ", L"/p/name  "}, 2, L"/p/name"},
  };
  for (const TClashCase& test : cases) {
    SCOPED_TRACE(test.What);
    TFieldClashes clashes;
    for (const std::wstring& path : test.Paths) clashes.Add(NativePath(path));
    EXPECT_EQ(clashes.Count(), test.Count);
    // First is given as the folder and the field joined, so it needs the platform's delimiters
    // just as the paths do.
    EXPECT_EQ(clashes.FirstField(), test.First.empty() ? L"" : NativePath(test.First));
    EXPECT_EQ(FieldClashesWarning(clashes).empty(), test.Count == 0);
  }
}

TEST(FieldClashesTest, WarningGivesTheCountTheFieldAndTheWayOut) {
  TFieldClashes clashes;
  for (const wchar_t* name : {L"photo 001.jpg", L"photo 002.jpg", L"photo 003.jpg"}) {
    // Each name is 43 + 13 = 56 characters long, so all three are cut to the same field.
    clashes.Add(NativePath(L"/p/" + Long + name));
  }
  const std::wstring warning = FieldClashesWarning(clashes);
  // Searching backwards from position 0 can match at the start alone, so the warning must begin
  // with the count.
  EXPECT_EQ(warning.rfind(L"3 files ", 0), 0u) << std::string(warning.begin(), warning.end());
  EXPECT_NE(warning.find(L"\"" + NativePath(L"/p/" + Long + L"...") + L"\""), std::wstring::npos);
  EXPECT_NE(warning.find(L"-format:md5sum"), std::wstring::npos);
}

}  // namespace
}  // namespace hsum
