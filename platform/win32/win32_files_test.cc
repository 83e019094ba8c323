// win32_files_test.cc - positional reads, list-file saves and error texts through the Win32 layer.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/win32/win32_testing.h"
#include "platform/win32/win32api.h"
#include "platform/win32/win32common.h"

namespace hsum::platform {
namespace {

// Exercises the Win32 file layer on real files in a scratch folder: opening and identifying files,
// positional reads, saving a list, and turning text into bytes and back. The fixture tests prepare
// files through Folder, act on them through the platform functions and then check what is on the
// disk. A save runs CreateListFile, then WriteListFileAt with the length reached so far, then
// CloseListFile. The tests without the fixture touch no file, and those of the ANSI code page skip
// their non-ASCII part unless it is 1252.
class Win32FilesTest : public testing::Test {
 protected:
  TScratchFolder Folder;
};

std::string Digits(std::size_t count) {
  std::string bytes(count, '\0');
  // The byte at offset i is the digit i modulo 10, so a read that starts a few bytes off shows:
  // offset 995 must give 5, 6, 7, 8, 9.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('0' + i % 10);
  return bytes;
}

TEST_F(Win32FilesTest, ReadsAtPositionsWithSixtyFourBits) {
  Folder.Write(L"data.bin", Digits(1000));
  TFilePtr file = OpenSharedReadFile(Folder.At(L"data.bin"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(OpenedFileSize(*file), 1000);

  char buffer[600] = {};
  EXPECT_EQ(FileReadAt(*file, 995, buffer, sizeof(buffer)), 5);
  EXPECT_EQ(std::string(buffer, 5), "56789");
  // Positional reads do not depend on one another.
  EXPECT_EQ(FileReadAt(*file, 0, buffer, 600), 600);
  EXPECT_EQ(std::string(buffer, 600), Digits(600));
  // Position 1000 is the end itself: ReadFile fails there with ERROR_HANDLE_EOF, which FileReadAt
  // turns into 0. A negative position gives 0 before any system call.
  EXPECT_EQ(FileReadAt(*file, 1000, buffer, 10), 0);
  EXPECT_EQ(FileReadAt(*file, -1, buffer, 10), 0);
}

TEST_F(Win32FilesTest, PositionsBeyondFourGigabytesKeepTheirHighPart) {
  // This is 4294967296 + 705032827, so OffsetHigh must be 1. Were it lost, the read would start at
  // 705032827, inside the gap, and deliver eight zero bytes instead of four letters.
  const std::int64_t highPosition = 5'000'000'123;
  {
    // The block closes the stream, so that its buffer is written out and the size is final before
    // the file is opened for reading.
    std::fstream out(Folder.Root / "large.bin",
                     std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    out << "low";
    out.seekp(highPosition);
    out << "high";
  }
  TFilePtr file = OpenSharedReadFile(Folder.At(L"large.bin"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(OpenedFileSize(*file), highPosition + 4);
  char buffer[8] = {};
  EXPECT_EQ(FileReadAt(*file, highPosition, buffer, sizeof(buffer)), 4);
  EXPECT_EQ(std::string(buffer, 4), "high");
}

TEST_F(Win32FilesTest, OnlyExistingFilesOpen) {
  Folder.Write(L"sub\\file.txt", "x");
  // The folder "sub" must not open: CreateFileW refuses a directory unless
  // FILE_FLAG_BACKUP_SEMANTICS is given, and the open for reading passes no flags.
  const std::pair<std::wstring, bool> cases[] = {
      {L"sub\\file.txt", true},      {L"SUB\\FILE.TXT", true}, {L"sub\\missing.txt", false},
      {L"missing\\file.txt", false}, {L"sub", false},
  };
  for (const auto& [relative, opens] : cases) {
    EXPECT_EQ(OpenSharedReadFile(Folder.At(relative)) != nullptr, opens) << Printable(relative);
  }
}

TEST_F(Win32FilesTest, SameFileKnowsAFileUnderEveryName) {
  Folder.Write(L"sub\\file.txt", "same bytes");
  // Equal bytes and equal length, so only the identity of the file can tell the copy from the
  // original.
  Folder.Write(L"sub\\copy.txt", "same bytes");
  ASSERT_TRUE(::CreateHardLinkW(Folder.At(L"linked.txt").c_str(),
                                Folder.At(L"sub\\file.txt").c_str(), nullptr));
  struct {
    std::wstring Other;
    bool Same;
  } cases[] = {
      {L"sub\\file.txt", true},  {L"SUB\\FILE.TXT", true},     {L"sub\\..\\linked.txt", true},
      {L"sub\\copy.txt", false}, {L"sub\\missing.txt", false},
  };
  for (const auto& [other, same] : cases) {
    EXPECT_EQ(SameFile(Folder.At(L"sub\\file.txt"), Folder.At(other)), same) << Printable(other);
  }
}

// What a listing shows of a file is what its identity says of it, under its
// own name and another's: the length and the write time by which a search
// tells the files that may be the list, and the count of the file's names.
TEST_F(Win32FilesTest, TheListingShowsWhatTheFileIdentitySays) {
  Folder.Write(L"file.txt", Digits(300));
  TFileIdentity identity;
  ASSERT_TRUE(GetFileIdentity(Folder.At(L"file.txt"), identity));
  EXPECT_EQ(identity.Links, 1u);
  ASSERT_TRUE(
      ::CreateHardLinkW(Folder.At(L"linked.txt").c_str(), Folder.At(L"file.txt").c_str(), nullptr));
  for (const wchar_t* name : {L"file.txt", L"linked.txt"}) {
    TFileIdentity named;
    ASSERT_TRUE(GetFileIdentity(Folder.At(name), named)) << Printable(name);
    EXPECT_TRUE(IsSameFile(named, identity)) << Printable(name);
    // The link raises the count from 1 to 2 under both names, since the count belongs to the file
    // and not to a name.
    EXPECT_EQ(named.Links, 2u) << Printable(name);
    EXPECT_EQ(named.Size, 300) << Printable(name);
    TSearchHandle search = nullptr;
    TFindData found;
    ASSERT_EQ(FindFirst(Folder.At(name), search, found, nmLiteral), eSuccess) << Printable(name);
    FindClose(search);
    EXPECT_EQ(found.Size, named.Size) << Printable(name);
    EXPECT_EQ(found.Modified, named.Modified) << Printable(name);
    // Two times of zero would also be equal, so the comparison above needs a real time to mean
    // anything.
    EXPECT_NE(found.Modified, 0) << Printable(name);
  }
  TFileIdentity missing;
  EXPECT_FALSE(GetFileIdentity(Folder.At(L"missing.txt"), missing));
}

TEST_F(Win32FilesTest, FileBeingReadMayBeWrittenRenamedAndDeletedByOthers) {
  Folder.Write(L"busy.txt", "old contents");
  TFilePtr file = OpenSharedReadFile(Folder.At(L"busy.txt"));
  ASSERT_NE(file, nullptr);

  // Sharing is checked both ways: the handle in file must share writing for this open to succeed,
  // and this one must share reading because file already reads.
  const HANDLE writer = ::CreateFileW(Folder.At(L"busy.txt").c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE) << ::GetLastError();
  DWORD written = 0;
  // Three bytes overwrite "old" in place, so the length stays 12 and the handle opened earlier
  // reads "new contents".
  EXPECT_TRUE(::WriteFile(writer, "new", 3, &written, nullptr));
  ::CloseHandle(writer);

  // Renaming, and the deletion below, need delete sharing from the handle still open in file. That
  // handle stays with the file and not with its name, so reading goes on after the move.
  EXPECT_TRUE(::MoveFileW(Folder.At(L"busy.txt").c_str(), Folder.At(L"moved.txt").c_str()))
      << ::GetLastError();
  char buffer[16] = {};
  EXPECT_EQ(FileReadAt(*file, 0, buffer, sizeof(buffer)), 12);
  EXPECT_EQ(std::string(buffer, 12), "new contents");
  EXPECT_TRUE(::DeleteFileW(Folder.At(L"moved.txt").c_str())) << ::GetLastError();
}

TEST_F(Win32FilesTest, ListFileStaysOpenAndWritesOnlyAtTheLengthItLeft) {
  std::uint32_t errorCode = 0;
  // Longer than the new list, so that a tail left by a creation that did not empty the file would
  // show.
  Folder.Write(L"sums.txt", "a much longer old list that must go");
  TFilePtr list;
  ASSERT_EQ(CreateListFile(Folder.At(L"sums.txt"), "head\r\n", list, errorCode), srOk);
  ASSERT_NE(list, nullptr);
  // Readers are not locked out while the list is open.
  EXPECT_EQ(Folder.Read(L"sums.txt"), "head\r\n");

  // "head\r\n" is 6 bytes, so this write starts at 6 and leaves 6 + 5 = 11.
  EXPECT_EQ(WriteListFileAt(*list, 6, "one\r\n"), srOk);
  EXPECT_EQ(Folder.Read(L"sums.txt"), "head\r\none\r\n");

  // The file no longer has the length the last write left: nothing is written.
  for (const std::int64_t expected : {6, 12, 0}) {
    // None of 6, 12 and 0 is the actual 11, so a stale, a too large and a zero length are all
    // refused before a byte is written.
    EXPECT_EQ(WriteListFileAt(*list, expected, "two\r\n"), srLengthChanged) << expected;
  }
  EXPECT_EQ(Folder.Read(L"sums.txt"), "head\r\none\r\n");
  std::ofstream(Folder.Root / "sums.txt", std::ios::binary | std::ios::app) << "more";
  // 11 is what this handle left, but the append has made it 15; a write at 11 would run over
  // "more".
  EXPECT_EQ(WriteListFileAt(*list, 11, "two\r\n"), srLengthChanged);
  EXPECT_EQ(Folder.Read(L"sums.txt"), "head\r\none\r\nmore");
  // Closing through CloseListFile gives the result of CloseHandle, which the deleter of TFilePtr
  // drops.
  EXPECT_TRUE(CloseListFile(std::move(list)));

  TFilePtr empty;
  // A write of no bytes is complete when none are written, so an empty list counts as saved.
  EXPECT_EQ(CreateListFile(Folder.At(L"empty.txt"), "", empty, errorCode), srOk);
  EXPECT_TRUE(CloseListFile(std::move(empty)));
  EXPECT_EQ(Folder.Read(L"empty.txt"), "");
}

TEST_F(Win32FilesTest, ListThatCannotBeCreatedReportsTheSystemCode) {
  Folder.Write(L"read.txt", "r");
  Folder.Write(L"held.txt", "x");
  // A reader that shares everything does not keep the list from being saved;
  // a handle that shares only reading does.
  TFilePtr reader = OpenSharedReadFile(Folder.At(L"read.txt"));
  ASSERT_NE(reader, nullptr);
  const HANDLE holder = ::CreateFileW(Folder.At(L"held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE) << ::GetLastError();

  struct TCase {
    std::wstring Relative;
    TSaveResult Result;
    std::uint32_t Code;
  } cases[] = {
      {L"missing\\sums.txt", srCannotCreate, ePathNotFound},
      {L"held.txt", srCannotCreate, ERROR_SHARING_VIOLATION},
      {L"read.txt", srOk, 0},
  };
  for (const auto& c : cases) {
    // Set anew for each case, because CreateListFile leaves the code alone when it succeeds.
    std::uint32_t errorCode = 0;
    TFilePtr list;
    EXPECT_EQ(CreateListFile(Folder.At(c.Relative), "x", list, errorCode), c.Result)
        << Printable(c.Relative);
    EXPECT_EQ(errorCode, c.Code) << Printable(c.Relative);
    EXPECT_EQ(list != nullptr, c.Result == srOk) << Printable(c.Relative);
  }
  ::CloseHandle(holder);
  // CREATE_ALWAYS empties a file only once the open is granted, so a refused save keeps the old
  // contents.
  EXPECT_EQ(Folder.Read(L"held.txt"), "x");
}

TEST(SystemErrorTextTest, GivesEachCodesOwnMessageWithItsEnding) {
  std::set<std::wstring> texts;
  for (const std::uint32_t code : {eFileNotFound, ePathNotFound, eAccessDenied, eInvalidName}) {
    const std::wstring text = SystemErrorText(code);
    // SystemErrorText passes the system's line ending on, so a caller that wants the bare message
    // has to cut it off.
    EXPECT_TRUE(text.ends_with(L"\r\n")) << code;
    texts.insert(text);
  }
  // The set drops equal texts, so four entries mean four different messages.
  EXPECT_EQ(texts.size(), 4u);
}

TEST(ListFileBytesTest, UsesTheAnsiCodePage) {
  EXPECT_EQ(ListFileBytes(L""), "");
  EXPECT_EQ(ListFileBytes(L"[Z:\\dir\\]"), "[Z:\\dir\\]");
  if (::GetACP() != 1252) GTEST_SKIP() << "expectations are for code page 1252";
  EXPECT_EQ(ListFileBytes(L"\u00fcn\u00ef.txt"), "\xfcn\xef.txt");
  EXPECT_EQ(ListFileBytes(L"\u20ac"), "\x80");
  // A character the code page lacks becomes the system's replacement.
  EXPECT_EQ(ListFileBytes(L"\u4e2d"), "?");
}

// md5sum's lists are written with hsum's own UTF-8 encoder: it gives the bytes
// that the system's conversion gives, a lone surrogate included.
TEST(Utf8BytesTest, AgreesWithTheSystemsConversion) {
  // The last three texts hold surrogates without a partner: a high one before a plain letter, a
  // low one at the end, and two in the wrong order, which must not be joined into one character.
  const std::wstring texts[] = {
      L"plain.txt",
      L"\u00fcn\u00ef \u20ac \u4e2d",
      L"\U0001F600.bin",
      std::wstring{L'a', static_cast<wchar_t>(0xD83D), L'b'},
      std::wstring{L'a', static_cast<wchar_t>(0xDE00)},
      std::wstring{static_cast<wchar_t>(0xDE00), static_cast<wchar_t>(0xD83D)},
  };
  for (const std::wstring& text : texts) {
    EXPECT_EQ(Utf8Bytes(text), CodePageBytes(CP_UTF8, text)) << CodePageBytes(CP_UTF8, text);
  }
}

TEST(ListFileTextTest, ReadsUtf8WhenAskedAndValidElseTheAnsiCodePage) {
  EXPECT_EQ(ListFileText("", true), L"");
  EXPECT_EQ(ListFileText("[Z:\\dir\\]", false), L"[Z:\\dir\\]");
  if (::GetACP() != 1252) GTEST_SKIP() << "expectations are for code page 1252";
  // The same bytes may read both ways: C3 BC is one character in UTF-8 and two in code page 1252.
  // FC cannot begin a UTF-8 sequence, so that text falls back to the code page even when UTF-8 is
  // tried first.
  const struct {
    std::string Bytes;
    bool Utf8First;
    std::wstring Text;
  } cases[] = {
      {"\xfcn\xef.txt", false, L"\u00fcn\u00ef.txt"},
      {"\xfcn\xef.txt", true, L"\u00fcn\u00ef.txt"},  // not UTF-8: the code page
      {"\xc3\xbc\xe2\x82\xac", true, L"\u00fc\u20ac"},
      {"\xc3\xbc", false, L"\u00c3\u00bc"},
      {"\x80", false, L"\u20ac"},
  };
  for (const auto& c : cases) EXPECT_EQ(ListFileText(c.Bytes, c.Utf8First), c.Text) << c.Bytes;
}

}  // namespace
}  // namespace hsum::platform
