// targetnames_test.cc - names read from a file or a pipe.
#include "cli/targetnames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "streams/memstream.h"
#include "tests/failing_stream.h"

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

// A read that fails ends the names with false: the names delivered before
// it stand, and the one it cut is never delivered, in any chunking.
TEST(ReadTargetNamesTest, AFailedReadIsNotTheEndOfTheNames) {
  const std::string nulSeparated("x\0yy\0zzz\0w", 10);
  struct TCase {
    std::string Bytes;
    std::int64_t FailAt;
    std::vector<std::wstring> Before;
  } cases[] = {
      {nulSeparated, 0, {}},
      {nulSeparated, 4, {L"x"}},
      {nulSeparated, 8, {L"x", L"yy"}},
      // Lines wait for their separator to be known: a whole chunk, or the end.
      {"a\nb\nc\n", 3, {}},
  };
  for (const TCase& c : cases) {
    // Chunks that end at the failing byte: each delivers what it completes.
    for (const std::int32_t chunk : {1, 2, 4}) {
      testing_support::TFailingStream stream(c.Bytes, c.FailAt);
      std::vector<std::wstring> names;
      EXPECT_FALSE(ReadTargetNames(
          stream, [&names](const std::wstring& name) { names.push_back(name); }, chunk));
      EXPECT_EQ(names, c.Before) << c.FailAt << " by " << chunk;
      EXPECT_EQ(stream.ReadErrorCode(), testing_support::FailingReadCode);
    }
  }
  testing_support::TFailingStream whole(nulSeparated, 10);
  std::vector<std::wstring> names;
  EXPECT_TRUE(
      ReadTargetNames(whole, [&names](const std::wstring& name) { names.push_back(name); }));
  EXPECT_EQ(names, (std::vector<std::wstring>{L"x", L"yy", L"zzz", L"w"}));
}

}  // namespace
}  // namespace hsum
