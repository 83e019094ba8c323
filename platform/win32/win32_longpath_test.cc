// win32_longpath_test.cc - full path names, and files beyond MAX_PATH through the Win32 layer.
#include "platform/win32/win32_longpath.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_testing.h"
#include "platform/win32/win32api.h"

namespace hsum::platform {
namespace {

// Checks the expansion and prefixing of paths, first as plain text and then on real files beyond
// MAX_PATH. The text tests are tables of given and expected strings run through one function each;
// their paths need not exist, since expansion looks at no file. LongPathTest builds its folder
// tree with direct system calls and a prefix written by hand, so that the setup does not lean on
// the code under test, and then hands plain long paths to the platform functions.
std::wstring CurrentFolder() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, buffer);
  return std::wstring(buffer, length);
}

using TCases = std::vector<std::pair<std::wstring, std::wstring>>;

// Each case's first text through the function gives its second.
template <typename TFunction>
void ExpectEachGives(const TCases& cases, TFunction function) {
  for (const auto& [given, expected] : cases) {
    // A mismatch does not end the loop, so one run reports each failing row by its given text.
    EXPECT_EQ(function(given), expected) << Printable(given);
  }
}

TEST(FullPathNameTest, ResolvesDotsAndDelimitersOfAbsolutePaths) {
  // The third row climbs three levels from a depth of two and stops at the root. A trailing
  // delimiter and the case of the letters are kept.
  const TCases cases = {
      {L"C:\\a\\b\\..\\c.txt", L"C:\\a\\c.txt"},
      {L"C:\\a\\.\\b\\", L"C:\\a\\b\\"},
      {L"C:\\a\\b\\..\\..\\..", L"C:\\"},
      {L"C:/a/b/c.txt", L"C:\\a\\b\\c.txt"},
      {L"Z:\\Mixed Case\\Name.TXT", L"Z:\\Mixed Case\\Name.TXT"},
      {L"\\\\server\\share\\a\\..\\b", L"\\\\server\\share\\b"},
  };
  ExpectEachGives(cases, FullPathName);
}

TEST(FullPathNameTest, RelativePathsStartAtTheCurrentFolder) {
  const std::wstring current = CurrentFolder();
  ASSERT_FALSE(current.empty());
  // The root of a drive already ends with a backslash and other folders do not; adding one
  // regardless would expect two in a row at a root.
  const std::wstring folder = current.back() == L'\\' ? current : current + L'\\';
  EXPECT_EQ(FullPathName(L"x.txt"), folder + L"x.txt");
  EXPECT_EQ(FullPathName(L".\\sub\\..\\y.txt"), folder + L"y.txt");
  // A rooted path without a drive takes the current folder's drive.
  EXPECT_EQ(FullPathName(L"\\top\\z.txt"), current.substr(0, 2) + L"\\top\\z.txt");
}

TEST(FullPathNameTest, ExpandsPathsOfAnyLength) {
  EXPECT_EQ(FullPathName(L""), L"");
  // "C:\" and 256 characters need 259 characters and the terminating null:
  // exactly MAX_PATH. The longer ones do not fit a MAX_PATH buffer.
  for (const std::size_t length : {256, 257, 300, 1000, 40000}) {
    // With 257 the first call returns 3 + 257 + 1 = 261, the size needed. The buffer grows to
    // that, and the second call returns 260, which is below 261 and ends the loop.
    const std::wstring name(length, L'n');
    EXPECT_EQ(FullPathName(L"C:\\" + name), L"C:\\" + name) << length;
    EXPECT_EQ(FullPathName(L"C:\\" + name + L"\\sub\\..\\x.txt"), L"C:\\" + name + L"\\x.txt")
        << length;
  }
}

TEST(ExtendedLengthFormTest, PrefixesDrivesAndNetworkPaths) {
  // Device paths and paths already in the form also begin with two backslashes, so they must be
  // told apart before the network rule, which would otherwise put a second prefix on them.
  const TCases cases = {
      {L"C:\\", L"\\\\?\\C:\\"},
      {L"C:\\data\\a.txt", L"\\\\?\\C:\\data\\a.txt"},
      {L"\\\\server\\share\\a.txt", L"\\\\?\\UNC\\server\\share\\a.txt"},
      {L"\\\\server\\share\\", L"\\\\?\\UNC\\server\\share\\"},
      // Already in the form, or a device: as it is.
      {L"\\\\?\\C:\\data", L"\\\\?\\C:\\data"},
      {L"\\\\?\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
      {L"\\\\.\\pipe\\hsum", L"\\\\.\\pipe\\hsum"},
      {L"\\\\.\\nul", L"\\\\.\\nul"},
      // No full path.
      {L"a.txt", L"a.txt"},
      {L"C:", L"C:"},
      {L"", L""},
  };
  ExpectEachGives(cases, ExtendedLengthForm);
}

TEST(SystemPathTest, LongPathsTakeTheExtendedFormOfTheirFullPath) {
  const std::wstring name150(150, L'a');
  // 3 + 150 + 1 + 150 = 304 characters, beyond MAX_PATH by itself.
  const std::wstring long300 = L"C:\\" + name150 + L"\\" + std::wstring(150, L'b');
  // The length of the full path decides, not that of the given text: long300 with two ".." steps
  // has 316 characters but expands to C:\x.txt and goes as given. The limit lies between 256
  // letters, a full path of 259, and 257, a full path of 260.
  const TCases cases = {
      // What fits MAX_PATH goes as given, as the system has always taken it.
      {L"x.txt", L"x.txt"},
      {L"C:\\data\\..\\x.txt", L"C:\\data\\..\\x.txt"},
      {L"C:\\" + std::wstring(256, L'n'), L"C:\\" + std::wstring(256, L'n')},
      {long300 + L"\\..\\..\\x.txt", long300 + L"\\..\\..\\x.txt"},
      {L"nul", L"nul"},
      // What does not, in the form made from the full path.
      {L"C:\\" + std::wstring(257, L'n'), L"\\\\?\\C:\\" + std::wstring(257, L'n')},
      {long300 + L"\\c.txt", L"\\\\?\\" + long300 + L"\\c.txt"},
      {long300 + L"\\.\\sub\\..\\c.txt", L"\\\\?\\" + long300 + L"\\c.txt"},
      {L"C:/" + name150 + L"/" + std::wstring(150, L'b'), L"\\\\?\\" + long300},
      {L"\\\\server\\share\\" + name150 + L"\\" + name150,
       L"\\\\?\\UNC\\server\\share\\" + name150 + L"\\" + name150},
      {L"\\\\?\\" + long300, L"\\\\?\\" + long300},
  };
  ExpectEachGives(cases, SystemPath);
}

TEST(SystemPathTest, LongPatternsKeepTheirMasks) {
  const std::wstring folder = L"C:\\" + std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b');
  // With a wildcard in the name, only the folder part is expanded and the mask is put back
  // unchanged. The last row has none, so the whole path is expanded and loses its trailing dot.
  const TCases cases = {
      {L"C:\\data\\*.", L"C:\\data\\*."},
      {L"*.txt", L"*.txt"},
      {folder + L"\\*", L"\\\\?\\" + folder + L"\\*"},
      // Expansion would drop the trailing dot of "*.", the names without an
      // extension.
      {folder + L"\\*.", L"\\\\?\\" + folder + L"\\*."},
      {folder + L"\\sub\\..\\?.txt", L"\\\\?\\" + folder + L"\\?.txt"},
      {folder + L"/x/../*.bin", L"\\\\?\\" + folder + L"\\*.bin"},
      // A plain name is part of the path.
      {folder + L"\\sub\\..\\name.", L"\\\\?\\" + folder + L"\\name"},
  };
  ExpectEachGives(cases, SystemPattern);
}

// A folder tree whose full paths are at least length characters long, made
// with the system's calls in the extended-length form.
class LongPathTest : public testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    // The extended-length form takes "/" as it stands, so the root needs backslashes before the
    // prefix is put on.
    Deep = fs::path(Folder.Root).make_preferred().wstring();
    // CreateDirectoryW makes one folder at a time, so the tree grows by a level of 61 characters
    // per round.
    while (Deep.size() < GetParam()) {
      // 61 is 9 more than twice 26, so the letter moves on by nine at each level and neighbouring
      // folders have different names.
      Deep += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + Deep.size() % 26));
      ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + Deep).c_str(), nullptr)) << ::GetLastError();
    }
    WriteDeep(L"deep.txt", "deep bytes");
  }

  void WriteDeep(const std::wstring& name, const std::string& bytes) const {
    // Share mode 0 keeps everyone else out, so the handle has to be closed before a test opens the
    // file.
    const HANDLE file = ::CreateFileW((L"\\\\?\\" + Deep + L"\\" + name).c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ::CloseHandle(file);
  }

  std::string ReadDeep(const std::wstring& name) const {
    TFilePtr file = OpenSharedReadFile(Deep + L"\\" + name);
    // A marker text makes the caller's comparison fail with a readable message, where going on
    // would use a null pointer.
    if (file == nullptr) return "<not opened>";
    std::string bytes(64, '\0');
    const std::int32_t count =
        FileReadAt(*file, 0, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    // A failed read gives -1, which as a size would be enormous; it becomes the empty text
    // instead.
    bytes.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return bytes;
  }

  TScratchFolder Folder;
  std::wstring Deep;
};

TEST_P(LongPathTest, FilesAreFoundOpenedAndTold) {
  std::uint32_t attributes = 0;
  ASSERT_EQ(GetPathAttributes(Deep, attributes), eSuccess);
  EXPECT_NE(attributes & aDirectory, 0u);
  ASSERT_EQ(GetPathAttributes(Deep + L"\\deep.txt", attributes), eSuccess);
  EXPECT_EQ(attributes & aDirectory, 0u);
  // "Path not found" here would mean that the long folder itself was not reached.
  EXPECT_EQ(GetPathAttributes(Deep + L"\\missing.txt", attributes), eFileNotFound);

  EXPECT_EQ(ReadDeep(L"deep.txt"), "deep bytes");
  // No folder "sub" exists, and the extended-length form resolves no "..", so this opens only if
  // the path is expanded before the prefix is added.
  EXPECT_TRUE(SameFile(Deep + L"\\deep.txt", Deep + L"\\sub\\..\\DEEP.TXT"));

  for (const auto& [pattern, match] :
       {std::pair{Deep + L"\\*.txt", nmMask}, std::pair{Deep + L"\\deep.txt", nmLiteral},
        std::pair{Deep + L"\\*.txt", nmMaskAndFolders}}) {
    TSearchHandle handle = nullptr;
    TFindData data;
    ASSERT_EQ(FindFirst(pattern, handle, data, match), eSuccess) << Printable(pattern);
    std::wstring names;
    do {
      // Folders are left out, so that the three searches can share one expected result.
      if ((data.Attributes & aDirectory) == 0) names += data.Name + L";";
    } while (FindNext(handle, data) == eSuccess);
    FindClose(handle);
    EXPECT_EQ(names, L"deep.txt;") << Printable(pattern);
  }
}

TEST_P(LongPathTest, ListFilesAreWrittenReplacedAndDeleted) {
  std::uint32_t errorCode = 0;
  TFilePtr list;
  ASSERT_EQ(CreateListFile(Deep + L"\\list.txt", "head\r\n", list, errorCode), srOk) << errorCode;
  // Each text is 6 bytes, so the expected lengths run 6, then 12.
  EXPECT_EQ(WriteListFileAt(*list, 6, "line\r\n"), srOk);
  EXPECT_EQ(WriteListFileAt(*list, 12, "more\r\n"), srOk);
  EXPECT_TRUE(CloseListFile(std::move(list)));

  // deep.txt exists since SetUp, so the move succeeds only by replacing it.
  ASSERT_TRUE(ReplaceFileByName(Deep + L"\\list.txt", Deep + L"\\deep.txt", errorCode))
      << errorCode;
  EXPECT_EQ(ReadDeep(L"deep.txt"), "head\r\nline\r\nmore\r\n");
  EXPECT_TRUE(DeleteFileByName(Deep + L"\\deep.txt"));
  std::uint32_t attributes = 0;
  EXPECT_EQ(GetPathAttributes(Deep + L"\\deep.txt", attributes), eFileNotFound);
}

// Both lengths exceed MAX_PATH, so the folder itself needs the extended-length form, not just the
// files in it.
INSTANTIATE_TEST_SUITE_P(Lengths, LongPathTest, testing::Values(300, 1000));

}  // namespace
}  // namespace hsum::platform
