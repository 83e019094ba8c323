// targetnames_test.cc - names read from a file or a pipe.
#include "app/targetnames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "streams/memstream.h"

namespace hsum {
namespace {

std::vector<std::wstring> NamesOf(const std::string& bytes, std::int32_t chunkBytes) {
  TMemoryStream stream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  stream.Seek(0, soBeginning);
  std::vector<std::wstring> names;
  ReadTargetNames(
      stream, [&names](const std::wstring& name) { names.push_back(name); }, chunkBytes);
  return names;
}

TEST(ReadTargetNamesTest, LinesOrNulSeparatedNamesInAnyChunking) {
  struct TCase {
    std::string Bytes;
    std::vector<std::wstring> Names;
  } cases[] = {
      {"", {}},
      {"a\nb c\n\nd", {L"a", L"b c", L"d"}},
      {"a\r\nb\r\n", {L"a", L"b"}},
      // A NUL anywhere in the first chunk: names may hold line ends.
      {std::string("a\nb\0c\r\0", 7), {L"a\nb", L"c\r"}},
      {std::string("x\0\0y", 4), {L"x", L"y"}},
  };
  for (const TCase& c : cases) {
    for (const std::int32_t chunk : {1, 2, 3, 7, 65536}) {
      EXPECT_EQ(NamesOf(c.Bytes, chunk), c.Names) << c.Bytes << " by " << chunk;
    }
  }
}

}  // namespace
}  // namespace hsum
