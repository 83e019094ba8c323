// posix_files_test.cc - tests of the list file's encoding on POSIX.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/platform.h"

namespace hsum::platform {
namespace {

TEST(ListFileTextTest, IsTheInverseOfListFileBytes) {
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
