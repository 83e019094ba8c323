// mask_test.cc - names against masks, where a name may hold "*" and "?".
#include "text/mask.h"

#include <string>

#include <gtest/gtest.h>

#include "text/utf8.h"

namespace hsum {
namespace {

struct TMaskCase {
  std::string Name;  // the name's bytes, as the file system stores them
  std::string Mask;
  bool Matches;
};

// Each mask against names that a shell's own "case" pattern would judge the
// same way (its "*" and "?" are ours; the names here hold no "[" or "\").
const TMaskCase MaskCases[] = {
    // "*" selects every name, whatever it holds.
    {"b", "*", true},
    {"**", "*", true},
    {"*x.txt", "*", true},
    {"?", "*", true},
    {".profile", "*", true},
    {"..x", "*", true},
    {"\xff\xfe", "*", true},
    {"", "*", true},
    // "*.*" needs a full stop somewhere.
    {"a.b", "*.*", true},
    {"a.", "*.*", true},
    {".a", "*.*", true},
    {"b", "*.*", false},
    {"**", "*.*", false},
    {"*.*", "*.*", true},
    // The suffix must end the name.
    {"a.txt", "*.txt", true},
    {".txt", "*.txt", true},
    {"a.txt.txt", "*.txt", true},
    {"a.txt.bak", "*.txt", false},
    {"a.TXT", "*.txt", false},
    {"*.txt", "*.txt", true},
    {"a*b.txt", "a*.txt", true},
    {"a.txtx", "*.txt", false},
    // Backtracking: the first "*" must not take too much or too little.
    {"ab", "a*b*", true},
    {"axxbyyb", "a*b*", true},
    {"abab", "a*b", true},
    {"aba", "a*b", false},
    {"ba", "a*b*", false},
    {"mississippi", "m*iss*ppi", true},
    {"mississippi", "m*iss*iss*ppi", true},
    {"mississippi", "m*iss*iss*iss*ppi", false},
    {"aaa", "a*a*a", true},
    {"aa", "a*a*a", false},
    {"abcabd", "*abd", true},
    {"abcabc", "*abd", false},
    // "?" takes exactly one character.
    {"ax", "?x", true},
    {"xx", "?x", true},
    {"*x", "?x", true},
    {"?x", "?x", true},
    {".x", "?x", true},
    {"x", "?x", false},
    {"abx", "?x", false},
    {"\xffx", "?x", true},
    {"\xc3\xa9x", "?x", true},  // one character of two bytes
    {"\xc3x", "?x", true},      // a byte that is not UTF-8 is one character
    {"\xe2\x82\xacx", "??x", false},
    {"", "?", false},
    // The name's own "*" and "?" are ordinary characters.
    {"a*b", "a*b", true},
    {"aXb", "a*b", true},
    {"a*b", "a?b", true},
    {"a?b", "a?b", true},
    {"a?b", "a*", true},
    {"*", "?", true},
    {"**", "??", true},
    {"**", "?", false},
    {"a*", "a", false},
    // Runs of "*" are one "*".
    {"abc", "a**c", true},
    {"abc", "***", true},
    {"", "**", true},
    {"", "", true},
    {"a", "", false},
    // Bytes that are not UTF-8 match only themselves.
    {"\xff\xfe raw", "\xff*", true},
    {"\xfe\xff raw", "\xff*", false},
    {"caf\xc3\xa9.bin", "caf?.bin", true},
    {"caf\xc3\xa9.bin", "caf??.bin", false},
};

TEST(MaskTest, NamesAgainstMasks) {
  for (const TMaskCase& c : MaskCases) {
    EXPECT_EQ(MatchesMask(DecodeUtf8Escaped(c.Name), DecodeUtf8Escaped(c.Mask)), c.Matches)
        << "name \"" << c.Name << "\", mask \"" << c.Mask << "\"";
  }
}

// A matcher that tried every way to share the name among the stars would
// not end here: 255 characters among ten stars are some 10^17 ways.
TEST(MaskTest, ManyStarsOnALongNameEndAtOnce) {
  std::wstring mask;
  for (int i = 0; i < 10; ++i) mask += L"*a";
  const std::wstring name(255, L'a');
  EXPECT_FALSE(MatchesMask(name, mask + L"*b"));
  EXPECT_TRUE(MatchesMask(name + L'b', mask + L"*b"));
  EXPECT_TRUE(MatchesMask(name, mask + L'*'));
  EXPECT_FALSE(MatchesMask(std::wstring(9, L'a'), mask));
}

// Windows' rule takes ASCII letters in either case, and nothing else.
TEST(MaskTest, IgnoringCaseFoldsAsciiLettersOnly) {
  const struct {
    std::wstring Name, Mask;
    bool Plain, IgnoringCase;
  } cases[] = {
      {L"Photo.JPG", L"*.jpg", false, true},
      {L"photo.jpg", L"PHOTO.*", false, true},
      {L"node_modules", L"Node_Modules", false, true},
      {L"\u00c9t\u00e9", L"\u00e9t\u00e9", false, false},
      {L"a[b", L"A[?", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesMask(c.Name, c.Mask), c.Plain);
    EXPECT_EQ(MatchesMask(c.Name, c.Mask, true), c.IgnoringCase);
  }
}

}  // namespace
}  // namespace hsum
