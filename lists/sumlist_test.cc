// sumlist_test.cc - tests of the sum list file's saves.
#include "lists/sumlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <set>
#include <vector>

#include "console/errors.h"
#include "platform/platform.h"
#include "targets/findfiles.h"
#include "tests/fake_console.h"
#include "tests/test_files.h"

namespace hsum {
namespace {

namespace fs = std::filesystem;
using testing_support::NativePath;
using testing_support::ReadFile;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class SumListTest : public testing::Test {
 protected:
  void SetUp() override {
    Folder = fs::path(testing::TempDir()) / ("hsum-list-" + std::to_string(std::random_device()()));
    fs::create_directories(Folder);
    UseList((Folder / "sums.txt").wstring());
  }
  void TearDown() override {
    // The run ends before its folder goes: Windows keeps a folder that holds
    // an open file.
    List.reset();
    fs::remove_all(Folder);
  }

  void UseList(const std::wstring& path) {
    List = std::make_unique<TSumList>(Console, ofHsum, path, 32);
  }

  void AddFile(const std::wstring& posixPath) {
    List->Add(NativePath(posixPath), std::wstring(32, L'0'));
  }

  fs::path Folder;
  TRecordingConsole Console;
  std::unique_ptr<TSumList> List;
};

TEST_F(SumListTest, FileOnDiskHoldsEveryFinishedFileAfterEachSave) {
  ASSERT_TRUE(List->Start());
  EXPECT_EQ(List->NameColumnWidth(), 46);
  EXPECT_EQ(ReadFile(Folder / "sums.txt"), List->Bytes());
  for (const wchar_t* path : {L"/d/a.txt", L"/d/b.txt", L"/d/sub/c.txt", L"/d/z.txt"}) {
    AddFile(path);
    EXPECT_EQ(ReadFile(Folder / "sums.txt"), List->Bytes()) << Narrow(path);
  }
  // Folder lines: /d/, /d/sub/, and /d/ again when the order comes back to it.
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = List->Bytes().find("\r\n", at)) != std::string::npos; at += 2) {
    ++lines;
  }
  EXPECT_EQ(lines, 4u + 3u + 4u);
}

// A save writes the lines that are new since the last one: over a run of
// 2,000 files, the bytes written stay within twice the list's size (a whole
// rewrite at every save would write a thousand times more).
TEST_F(SumListTest, SavesWriteOnlyTheNewLines) {
  const long long before = testing_support::ProcessIoCount("wchar");
  if (before < 0) GTEST_SKIP() << "this system keeps no count of the bytes written";
  ASSERT_TRUE(List->Start());
  for (int i = 0; i < 2000; ++i) AddFile(L"/d/f" + std::to_wstring(i));
  const long long written = testing_support::ProcessIoCount("wchar") - before;
  const auto size = static_cast<long long>(List->Bytes().size());
  EXPECT_EQ(ReadFile(Folder / "sums.txt"), List->Bytes());
  EXPECT_GE(written, size);
  EXPECT_LE(written, 2 * size);
}

TEST_F(SumListTest, FileChangedBetweenSavesIsRewrittenWhole) {
  ASSERT_TRUE(List->Start());
  AddFile(L"/d/a.txt");
  std::ofstream(Folder / "sums.txt", std::ios::app) << "someone else's line\r\n";
  AddFile(L"/d/b.txt");
  EXPECT_EQ(ReadFile(Folder / "sums.txt"), List->Bytes());

  fs::remove(Folder / "sums.txt");
  AddFile(L"/d/c.txt");
  EXPECT_EQ(ReadFile(Folder / "sums.txt"), List->Bytes());
}

// What someone else does to the list file between two saves.
struct TListChange {
  std::string Name;
  void (*Change)(const fs::path& list);
};

void PrintTo(const TListChange& change, std::ostream* out) { *out << change.Name; }

class ListChangeTest : public SumListTest, public testing::WithParamInterface<TListChange> {};

// The list stays open between saves; whatever happens to it in between, the
// list after the run is the whole list.
TEST_P(ListChangeTest, ListEndsCompleteAfterTheRun) {
  const fs::path list = Folder / "sums.txt";
  ASSERT_TRUE(List->Start());
  AddFile(L"/d/a.txt");
  AddFile(L"/d/b.txt");
  GetParam().Change(list);
  AddFile(L"/d/c.txt");
  List->Finish();
  EXPECT_FALSE(List->IsOpen());
  EXPECT_EQ(ReadFile(list), List->Bytes());
}

std::vector<TListChange> ListChanges() {
  std::vector<TListChange> changes = {
      {"LineAppended",
       [](const fs::path& list) {
         std::ofstream(list, std::ios::app) << "someone else's line\r\n";
       }},
      {"Emptied", [](const fs::path& list) { fs::resize_file(list, 0); }},
      // The line of b.txt is gone.
      {"Shortened", [](const fs::path& list) { fs::resize_file(list, fs::file_size(list) - 81); }},
  };
  // Windows keeps an open file's name until its last handle closes: there a
  // deleted list is gone after the run, and no other file can take its name.
  if (!platform::IsWindows) {
    changes.push_back({"Deleted", [](const fs::path& list) { fs::remove(list); }});
    // Another file of the same length takes the list's name.
    changes.push_back({"Replaced", [](const fs::path& list) {
                         const fs::path other = list.parent_path() / "other.txt";
                         fs::copy_file(list, other);
                         fs::rename(other, list);
                       }});
  }
  return changes;
}

INSTANTIATE_TEST_SUITE_P(Changes, ListChangeTest, testing::ValuesIn(ListChanges()),
                         [](const auto& info) { return info.param.Name; });

TEST_F(SumListTest, LaterSaveThatFailsRaisesCannotCreate) {
  ASSERT_TRUE(List->Start());
  std::error_code removed;
  fs::remove_all(Folder, removed);
  if (fs::exists(Folder)) GTEST_SKIP() << "this system keeps a folder that holds an open file";
  try {
    AddFile(L"/d/a.txt");
    FAIL() << "the save did not fail";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message.rfind(L"Cannot create file \"" + List->Path() + L"\". ", 0), 0u);
    // The system's reason closes the message without its own period or line end.
    EXPECT_GT(error.Message.back(), L' ');
    EXPECT_NE(error.Message.back(), L'.');
  }
}

TEST_F(SumListTest, FirstSaveThatFailsReportsItsMessageAndAnswersFalse) {
  UseList((Folder / "missing" / "sums.txt").wstring());
  EXPECT_FALSE(List->Start());
  EXPECT_EQ(Console.Errors.rfind(L"Cannot create file \"" + List->Path() + L"\". ", 0), 0u)
      << Narrow(Console.Errors);
  EXPECT_FALSE(fs::exists(Folder / "missing"));
}

TEST_F(SumListTest, NoListFileWritesNothing) {
  UseList(L"");
  EXPECT_TRUE(List->Start());
  AddFile(L"/d/a.txt");
  EXPECT_FALSE(List->IsListFile(L""));
  EXPECT_TRUE(fs::is_empty(Folder));
}

TEST_F(SumListTest, OnlyTheListFileItselfIsTheListFile) {
  EXPECT_TRUE(List->IsListFile(List->Path()));
  // Windows file names ignore letter case; POSIX ones do not.
  EXPECT_EQ(List->IsListFile((Folder / "Sums.txt").wstring()), platform::PathsIgnoreCase);
  EXPECT_FALSE(List->IsListFile((Folder / "sums.txt2").wstring()));
}

// What a listing tells decides which files found are looked at again, by
// the rules of both platforms' listings: with file indexes (POSIX) and
// without (Windows).
TEST(MayBeListFileTest, LooksAgainAtWhatCanBeTheList) {
  const platform::TFileIdentity list{7, 42, 1, 300, 1000};
  platform::TFileIdentity linked = list;
  linked.Links = 2;
  const std::uint32_t file = platform::aArchive;
  const std::uint32_t link = platform::aArchive | platform::aReparsePoint;
  const std::uint32_t folder = platform::aDirectory;
  const struct {
    const char* What;
    const platform::TFileIdentity& List;
    TFolderEntry Found;
    bool ByIndex;
    bool ByListing;
  } cases[] = {
      {"another file", list, {L"a", file, 12, 9, 900}, false, false},
      {"the list's index", list, {L"a", file, 12, 42, 900}, true, false},
      {"the list's length alone", list, {L"a", file, 300, 9, 900}, false, false},
      {"the list's time alone", list, {L"a", file, 12, 9, 1000}, false, false},
      {"the list's length and time", list, {L"a", file, 300, 9, 1000}, false, true},
      {"a link", list, {L"a", link, 0, 9, 5}, false, true},
      {"a file, the list having two names", linked, {L"a", file, 12, 9, 900}, false, true},
      {"a folder of the list's index",
       linked,
       {L"a", folder | platform::aReparsePoint, -1, 42, 1000},
       false,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MayBeListFile(c.List, c.Found, true), c.ByIndex) << c.What;
    EXPECT_EQ(MayBeListFile(c.List, c.Found, false), c.ByListing) << c.What;
  }
}

// Of the files that a listing of the list's folder finds, the list and its
// hard link are the list, and a copy with its length and time is not.
TEST_F(SumListTest, TheListIsKnownUnderEveryNameItsFolderListsItBy) {
  fs::create_directories(Folder / "d");
  { std::ofstream(Folder / "d/sums.md5") << "0123456789abcdef0123456789abcdef  a.txt\n"; }
  { std::ofstream(Folder / "d/a.txt") << "a"; }
  fs::copy_file(Folder / "d/sums.md5", Folder / "d/copy.md5");
  fs::last_write_time(Folder / "d/copy.md5", fs::last_write_time(Folder / "d/sums.md5"));
  const std::wstring folder = (Folder / "d").make_preferred().wstring() + platform::PathDelimiter;
  const std::wstring listPath = folder + L"sums.md5";
  std::set<std::wstring> lists;
  const auto findLists = [&](const TListIdentity& identity) {
    lists.clear();
    for (const TFolderEntry& file : ListFolder(folder).Files) {
      if (identity.IsListFile(folder, file)) lists.insert(file.Name);
    }
  };
  findLists(TListIdentity(listPath));
  EXPECT_EQ(lists, (std::set<std::wstring>{L"sums.md5"}));
  fs::create_hard_link(Folder / "d/sums.md5", Folder / "d/hard.md5");
  std::set<std::wstring> expected = {L"hard.md5", L"sums.md5"};
  // MinGW's symbolic links need rights that Wine's do not give.
  if (!platform::IsWindows) {
    fs::create_symlink("sums.md5", Folder / "d/latest.md5");
    expected.insert(L"latest.md5");
  }
  findLists(TListIdentity(listPath));
  EXPECT_EQ(lists, expected);
  // A list not there yet, or none, has no other name.
  findLists(TListIdentity(folder + L"new.md5"));
  EXPECT_TRUE(lists.empty());
  findLists(TListIdentity(L""));
  EXPECT_TRUE(lists.empty());
}

TEST(ListNameFieldTest, CutsLongNamesAndHidesControlCharacters) {
  const std::wstring name46(46, L'n');
  const struct {
    std::wstring Name;
    std::wstring Field;
  } cases[] = {
      {L"a.txt", L"a.txt"},
      {L"ends in a blank ", L"ends in a blank "},
      {name46, name46},
      {name46 + L"x", std::wstring(43, L'n') + L"..."},
      {L"tab\there\x7F", L"tab?here?"},
      {std::wstring(50, L'\n'), std::wstring(43, L'?') + L"..."},
  };
  for (const auto& c : cases) EXPECT_EQ(ListNameField(c.Name, 46), c.Field) << Narrow(c.Name);
}

}  // namespace
}  // namespace hsum
