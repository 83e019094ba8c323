// textcodec_test.cc - tests of the UTF-8 name codec.
#include "platform/posix/textcodec.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/platform.h"

namespace hsum::platform {
namespace {

TEST(TextCodecTest, DecodesUtf8AndKeepsEveryOtherByte) {
  const struct {
    std::string Bytes;
    std::wstring Text;
  } cases[] = {
      {"plain.txt", L"plain.txt"},
      {"\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80", L"\u00fc\u20ac\U0001F600"},
      {"\xff", L"\xdcff"},
      {"a\x80z", L"a\xdc80z"},
      {"\xc3", L"\xdcc3"},                                // cut short
      {"\xc0\xaf", L"\xdcc0\xdcaf"},                      // overlong "/"
      {"\xed\xa0\x80", L"\xdced\xdca0\xdc80"},            // an encoded surrogate
      {"\xf4\x90\x80\x80", L"\xdcf4\xdc90\xdc80\xdc80"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeUtf8(c.Bytes), c.Text) << c.Bytes;
    EXPECT_EQ(EncodeUtf8(DecodeUtf8(c.Bytes)), c.Bytes) << c.Bytes;
  }
}

TEST(TextCodecTest, LoneSurrogateOutsideTheByteRangeHasNoBytes) {
  EXPECT_EQ(EncodeUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "?");
  EXPECT_EQ(EncodeUtf8(std::wstring(1, static_cast<wchar_t>(0xDC7F))), "?");
}

TEST(TextCodecTest, ListFileTextIsTheInverseOfListFileBytes) {
  const std::pair<std::string, std::wstring> cases[] = {
      {"", L""}, {"a b.txt", L"a b.txt"}, {"\xc3\xbc\xff\\\r", L"\u00fc\xdcff\\\r"}};
  for (const auto& [bytes, text] : cases) {
    for (const bool utf8First : {false, true}) {
      EXPECT_EQ(ListFileText(bytes, utf8First), text) << bytes;
      EXPECT_EQ(ListFileBytes(ListFileText(bytes, utf8First)), bytes) << bytes;
    }
  }
}

}  // namespace
}  // namespace hsum::platform
