// utf8_test.cc - tests of the UTF-8 codec in both forms of wide text.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace hsum {
namespace {

// Wide text of UTF-16 units, whatever the width of wchar_t.
std::wstring Units(std::u16string_view units) { return std::wstring(units.begin(), units.end()); }

TEST(Utf8Test, AppendsEachCodePointInItsShortestForm) {
  const struct {
    char32_t CodePoint;
    std::string Bytes;
  } cases[] = {
      {U'a', "a"},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0xFC, "\xc3\xbc"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0x20AC, "\xe2\x82\xac"},
      {0xFFFD, "\xef\xbf\xbd"},
      {0xD800, "\xed\xa0\x80"},  // a surrogate: its value's bytes, for callers that want them
      {0x10000, "\xf0\x90\x80\x80"},
      {0x1F600, "\xf0\x9f\x98\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& c : cases) {
    std::string bytes = "<";
    AppendUtf8(c.CodePoint, bytes);
    EXPECT_EQ(bytes, "<" + c.Bytes) << static_cast<std::uint32_t>(c.CodePoint);
  }
}

TEST(Utf8Test, Utf16TakesPairsAsOneCharacterAndALoneSurrogateAsTheReplacement) {
  const struct {
    std::u16string Text;
    std::string Bytes;
    std::u32string CodePoints;
  } cases[] = {
      {u"", "", U""},
      {u"plain.txt", "plain.txt", U"plain.txt"},
      {u"\u00fc\u20ac", "\xc3\xbc\xe2\x82\xac", U"\u00fc\u20ac"},
      {u"\U0001F600!", "\xf0\x9f\x98\x80!", U"\U0001F600!"},
      {u"\U0010FFFF", "\xf4\x8f\xbf\xbf", U"\U0010FFFF"},
      {{0xD83D, u'a'},
       "\xef\xbf\xbd"
       "a",
       {0xD83D, U'a'}},                                                  // a high half alone
      {{u'a', 0xDE00}, "a\xef\xbf\xbd", {U'a', 0xDE00}},                 // a low half alone
      {{0xDE00, 0xD83D}, "\xef\xbf\xbd\xef\xbf\xbd", {0xDE00, 0xD83D}},  // the wrong order
      {{0xD83D}, "\xef\xbf\xbd", {0xD83D}},                              // cut at the end
  };
  for (const auto& c : cases) {
    const std::wstring text = Units(c.Text);
    EXPECT_EQ(Utf16ToUtf8(text), c.Bytes) << c.Bytes;
    std::u32string codePoints;
    for (std::size_t i = 0; i < text.size();) codePoints += NextUtf16(text, i);
    EXPECT_EQ(codePoints, c.CodePoints) << c.Bytes;
  }
}

// The code-point form needs 32-bit wide characters, which Windows does not have.
class Utf8EscapedTest : public testing::Test {
 protected:
  void SetUp() override {
    if (sizeof(wchar_t) < 4) GTEST_SKIP() << "the code-point form is POSIX's";
  }
};

TEST_F(Utf8EscapedTest, DecodesUtf8AndKeepsEveryOtherByte) {
  const struct {
    std::string Bytes;
    std::u32string Text;
  } cases[] = {
      {"", U""},
      {"plain.txt", U"plain.txt"},
      {"\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80", U"\u00fc\u20ac\U0001F600"},
      {"\xf4\x8f\xbf\xbf", U"\U0010FFFF"},
      {"\xff", U"\xdcff"},
      {"a\x80z", U"a\xdc80z"},
      {"\xc3", U"\xdcc3"},                                          // cut short
      {"\xe2\x82", U"\xdce2\xdc82"},                                // cut short
      {"\xc3(", U"\xdcc3("},                                        // no continuation byte
      {"\xc0\xaf", U"\xdcc0\xdcaf"},                                // overlong "/"
      {"\xe0\x80\xaf", U"\xdce0\xdc80\xdcaf"},                      // overlong "/"
      {"\xed\xa0\x80", U"\xdced\xdca0\xdc80"},                      // an encoded surrogate
      {"\xf4\x90\x80\x80", U"\xdcf4\xdc90\xdc80\xdc80"},            // above U+10FFFF
      {"\xf8\x88\x80\x80\x80", U"\xdcf8\xdc88\xdc80\xdc80\xdc80"},  // a five-byte form
  };
  for (const auto& c : cases) {
    const std::wstring text(c.Text.begin(), c.Text.end());
    EXPECT_EQ(DecodeUtf8Escaped(c.Bytes), text) << c.Bytes;
    EXPECT_EQ(EncodeUtf8Escaped(DecodeUtf8Escaped(c.Bytes)), c.Bytes) << c.Bytes;
  }
}

TEST_F(Utf8EscapedTest, LoneSurrogateOutsideTheByteRangeAndBeyondUnicodeHaveNoBytes) {
  for (const char32_t c : {0xD800u, 0xDBFFu, 0xDC00u, 0xDC7Fu, 0xDFFFu, 0x110000u}) {
    EXPECT_EQ(EncodeUtf8Escaped(std::wstring{L'<', static_cast<wchar_t>(c), L'>'}), "<?>")
        << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace hsum
