// win32_search_test.cc - path attributes and listings through the Win32 layer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/win32/win32_testing.h"
#include "platform/win32/win32api.h"

namespace hsum::platform {
namespace {

using TEntries = std::multiset<std::pair<std::wstring, bool>>;

class Win32SearchTest : public testing::Test {
 protected:
  void SetUp() override {
    Folder.Write(L"a.txt", "a");
    Folder.Write(L"B.TXT", "b");
    Folder.Write(L"c.bin", "c");
    Folder.Write(L"Sub\\d.txt", "d");
  }

  // Every entry of the search as name and directory flag, as often as it is
  // delivered, or the first error.
  TEntries List(const std::wstring& pattern, std::uint32_t& result, TNameMatch match = nmMask) {
    TEntries entries;
    TSearchHandle handle = nullptr;
    TFindData data;
    result = FindFirst(pattern, handle, data, match);
    if (result != eSuccess) {
      EXPECT_EQ(handle, nullptr);
      return entries;
    }
    EXPECT_NE(handle, nullptr);
    do {
      entries.emplace(data.Name, (data.Attributes & aDirectory) != 0);
    } while ((result = FindNext(handle, data)) == eSuccess);
    FindClose(handle);
    return entries;
  }

  TScratchFolder Folder;
};

TEST_F(Win32SearchTest, MasksMatchWithoutRegardToCase) {
  const std::pair<std::wstring, TEntries> cases[] = {
      {L"*.txt", {{L"a.txt", false}, {L"B.TXT", false}}},
      {L"?.BIN", {{L"c.bin", false}}},
      {L"sub", {{L"Sub", true}}},
      {L"*",
       {{L".", true},
        {L"..", true},
        {L"a.txt", false},
        {L"B.TXT", false},
        {L"c.bin", false},
        {L"Sub", true}}},
  };
  for (const auto& [mask, expected] : cases) {
    std::uint32_t result = eSuccess;
    EXPECT_EQ(List(Folder.At(mask), result), expected) << Printable(mask);
    EXPECT_EQ(result, eNoMoreFiles) << Printable(mask);
  }
}

TEST_F(Win32SearchTest, MaskAndFoldersDeliversMatchingFilesAndEveryFolder) {
  Folder.Write(L"Sub.txt\\e.txt", "e");
  const TEntries folders = {{L".", true}, {L"..", true}, {L"Sub", true}, {L"Sub.txt", true}};
  const std::pair<std::wstring, TEntries> cases[] = {
      {L"*.txt", {{L"a.txt", false}, {L"B.TXT", false}}},
      {L"?.BIN", {{L"c.bin", false}}},
      {L"*.none", {}},
      {L"*", {{L"a.txt", false}, {L"B.TXT", false}, {L"c.bin", false}}},
  };
  for (const auto& [mask, files] : cases) {
    TEntries expected = folders;
    expected.insert(files.begin(), files.end());
    std::uint32_t result = eSuccess;
    EXPECT_EQ(List(Folder.At(mask), result, nmMaskAndFolders), expected) << Printable(mask);
    EXPECT_EQ(result, eNoMoreFiles) << Printable(mask);
  }
  std::uint32_t result = eSuccess;
  EXPECT_TRUE(List(Folder.At(L"no-folder\\*.txt"), result, nmMaskAndFolders).empty());
  EXPECT_EQ(result, ePathNotFound);
}

TEST_F(Win32SearchTest, MissingEntriesReportTheSystemCode) {
  const std::pair<std::wstring, std::uint32_t> cases[] = {
      {L"*.none", eFileNotFound},
      {L"nothing.txt", eFileNotFound},
      {L"no-folder\\*", ePathNotFound},
  };
  for (const auto& [mask, expected] : cases) {
    std::uint32_t result = eSuccess;
    EXPECT_TRUE(List(Folder.At(mask), result).empty()) << Printable(mask);
    EXPECT_EQ(result, expected) << Printable(mask);
  }
}

TEST_F(Win32SearchTest, SystemErrorIsTheLastErrorOfTheFailure) {
  struct TCase {
    std::wstring Mask;
    TNameMatch Match;
    std::uint32_t SystemError;
  } cases[] = {
      {L"*.txt", nmMask, ERROR_SUCCESS},
      // The files search finds nothing, the folders search then succeeds.
      {L"*.none", nmMaskAndFolders, ERROR_SUCCESS},
      {L"*.none", nmMask, ERROR_FILE_NOT_FOUND},
      {L"nothing.txt", nmLiteral, ERROR_FILE_NOT_FOUND},
      {L"no-folder\\*", nmMask, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    TSearchHandle handle = nullptr;
    TFindData data;
    data.SystemError = 0xDEAD;
    FindFirst(Folder.At(c.Mask), handle, data, c.Match);
    EXPECT_EQ(data.SystemError, c.SystemError) << Printable(c.Mask);
    if (handle == nullptr) continue;
    while (FindNext(handle, data) == eSuccess) {
    }
    EXPECT_EQ(data.SystemError, std::uint32_t{ERROR_NO_MORE_FILES}) << Printable(c.Mask);
    FindClose(handle);
  }
}

TEST_F(Win32SearchTest, PathAttributesTellFoldersFromFilesAndMissingPaths) {
  struct TCase {
    std::wstring Relative;
    std::uint32_t Result;
    bool IsFolder;
  } cases[] = {
      {L"", eSuccess, true},
      {L"sub", eSuccess, true},
      {L"SUB\\D.TXT", eSuccess, false},
      {L"missing.txt", eFileNotFound, false},
      {L"missing\\x.txt", ePathNotFound, false},
  };
  for (const auto& c : cases) {
    std::uint32_t attributes = 0xDEADBEEF;
    EXPECT_EQ(GetPathAttributes(Folder.At(c.Relative), attributes), c.Result)
        << Printable(c.Relative);
    if (c.Result == eSuccess) {
      EXPECT_EQ((attributes & aDirectory) != 0, c.IsFolder) << Printable(c.Relative);
    } else {
      EXPECT_EQ(attributes, 0xDEADBEEFu) << Printable(c.Relative);
    }
  }
}

}  // namespace
}  // namespace hsum::platform
