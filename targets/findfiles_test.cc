// findfiles_test.cc - filtered searches, true-case paths and the recursive file list.
#include "targets/findfiles.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "targets/paths.h"
#include "tests/watchdog.h"

namespace hsum {
namespace {

namespace fs = std::filesystem;
using TNames = std::set<std::wstring>;

// The temp folder's path is ASCII, so its bytes widen one to one.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

class FindFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    if (platform::IsWindows) GTEST_SKIP() << "the fixtures use POSIX links and names";
    std::random_device random;
    RootBytes = testing::TempDir() + "hsum_find_" + std::to_string(random());
    ASSERT_TRUE(fs::create_directory(RootBytes));
    Root = Widen(RootBytes);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(RootBytes, ignored);
  }

  std::string At(const std::string& relative) const { return RootBytes + "/" + relative; }
  std::wstring WAt(const std::wstring& relative) const { return Root + L"/" + relative; }

  void MakeFiles(std::initializer_list<std::string> relativePaths) const {
    for (const auto& relative : relativePaths) {
      fs::create_directories(fs::path(At(relative)).parent_path());
      std::ofstream(At(relative)) << "x";
    }
  }

  // The paths that FindFiles hands over, with callbacks that record every
  // folder and count they are given, and every folder that could not be
  // listed with its error's text. BeforeListing, when set, runs in the folder
  // callback.
  std::vector<std::wstring> Find(const std::wstring& pattern, TSubFolders subFolders,
                                 bool fullPaths, platform::TNameMatch match = platform::nmMask,
                                 int threads = 1) {
    Calls.clear();
    Errors.clear();
    std::vector<std::wstring> list;
    FindFiles(
        pattern,
        [&list](const std::wstring& folder, const TFolderEntry& file) {
          // A path comes as its folder part and its name.
          EXPECT_EQ(FolderPart(folder + file.Name), folder);
          list.push_back(folder + file.Name);
        },
        subFolders, fullPaths,
        [this](const std::wstring& folder, std::int32_t found) {
          Calls.emplace_back(folder, found);
          if (BeforeListing) BeforeListing(folder);
        },
        match,
        [this](const std::wstring& folder, std::uint32_t systemError) {
          Errors.emplace_back(folder, platform::SystemErrorText(systemError));
        },
        threads);
    return list;
  }

  std::string RootBytes;
  std::wstring Root;
  std::vector<std::pair<std::wstring, std::int32_t>> Calls;
  std::vector<std::pair<std::wstring, std::wstring>> Errors;
  std::function<void(const std::wstring& folder)> BeforeListing;
};

TNames AsSet(const std::vector<std::wstring>& list) { return TNames(list.begin(), list.end()); }

TEST_F(FindFilesTest, VisitsFoldersDepthFirstAndReportsTheCountSoFar) {
  MakeFiles({"r1.txt", "r2.txt", "a/a1.txt", "a/b/b1.txt", "a/b/b2.txt", "c/c1.txt"});
  const std::vector<std::wstring> list = Find(WAt(L"*"), sfPlain, true);

  // Which sub-folder comes first is the file system's choice, so each folder's
  // run of entries is checked against the count its callback was given.
  const std::map<std::wstring, TNames> filesOf = {
      {Root + L"/", {WAt(L"r1.txt"), WAt(L"r2.txt")}},
      {Root + L"/a/", {WAt(L"a/a1.txt")}},
      {Root + L"/a/b/", {WAt(L"a/b/b1.txt"), WAt(L"a/b/b2.txt")}},
      {Root + L"/c/", {WAt(L"c/c1.txt")}},
  };
  ASSERT_EQ(Calls.size(), filesOf.size());
  EXPECT_EQ(Calls[0], std::make_pair(Root + L"/", 0));
  TNames visited;
  for (std::size_t i = 0; i < Calls.size(); ++i) {
    const auto& [folder, start] = Calls[i];
    const std::size_t end = i + 1 < Calls.size() ? Calls[i + 1].second : list.size();
    ASSERT_LE(static_cast<std::size_t>(start), end);
    const TNames run(list.begin() + start, list.begin() + static_cast<std::ptrdiff_t>(end));
    ASSERT_EQ(filesOf.count(folder), 1u) << folder;
    EXPECT_EQ(run, filesOf.at(folder)) << folder;
    visited.insert(folder);
    // Pre-order: a folder's sub-folder follows it before any sibling does.
    if (folder == Root + L"/a/") {
      ASSERT_LT(i + 1, Calls.size());
      EXPECT_EQ(Calls[i + 1].first, Root + L"/a/b/");
    }
  }
  EXPECT_EQ(visited.size(), filesOf.size());
  EXPECT_EQ(list.size(), 6u);
}

TEST_F(FindFilesTest, EntriesRelativeToThePatternFolder) {
  MakeFiles({"r.txt", "r.dat", "a/a.txt", "a/b/b.txt"});
  EXPECT_EQ(AsSet(Find(WAt(L"*.txt"), sfPlain, false)),
            (TNames{L"r.txt", L"a/a.txt", L"a/b/b.txt"}));
  // The callback still gets full folder paths.
  EXPECT_EQ(Calls.front(), std::make_pair(Root + L"/", 0));
}

TEST_F(FindFilesTest, WithoutRecursionOneFolderAndOneCallback) {
  MakeFiles({"r.txt", "a/a.txt"});
  EXPECT_EQ(Find(WAt(L"*"), sfNone, true), std::vector<std::wstring>{WAt(L"r.txt")});
  EXPECT_EQ(Calls, (decltype(Calls){{Root + L"/", 0}}));
}

TEST_F(FindFilesTest, MissingFolderGetsItsCallbackAndNoEntries) {
  EXPECT_TRUE(Find(WAt(L"missing/*"), sfPlain, true).empty());
  EXPECT_EQ(Calls, (decltype(Calls){{Root + L"/missing/", 0}}));
}

// The folder callback runs before its folder is listed, so removing the folder
// there makes it vanish between its parent's listing and its own.
TEST_F(FindFilesTest, AFolderThatVanishesBeforeItIsListedIsReportedOnce) {
  const std::pair<std::wstring, platform::TNameMatch> cases[] = {
      {L"*", platform::nmMask}, {L"f*", platform::nmMask}, {L"f", platform::nmLiteral}};
  for (const auto& [name, match] : cases) {
    MakeFiles({"f", "a/f", "a/gone/f", "a/gone/deeper/f", "a/z/f", "c/f"});
    BeforeListing = [this](const std::wstring& folder) {
      if (folder == WAt(L"a/gone/")) fs::remove_all(At("a/gone"));
    };
    EXPECT_EQ(AsSet(Find(WAt(name), sfPlain, false, match)),
              (TNames{L"f", L"a/f", L"a/z/f", L"c/f"}))
        << name;
    EXPECT_EQ(Errors, (decltype(Errors){{WAt(L"a/gone/"), L"No such file or directory"}})) << name;
    EXPECT_EQ(Calls.size(), 5u) << name;  // gone/ still has its callback
  }
}

// Threads that list folders ahead of the callbacks change nothing that the
// callbacks get, nor its order: a tree of many folders, a few with many files,
// folders that cannot be listed, each way of matching.
TEST_F(FindFilesTest, ListingOnThreadsHandsOverWhatOneThreadDoes) {
  for (int i = 0; i < 600; ++i) {
    const std::string folder =
        std::string(1, "aBc"[i % 3]) + "/" + std::to_string(i % 37) + "/" + std::to_string(i);
    MakeFiles({folder + "/f", folder + "/G.txt"});
  }
  for (int i = 0; i < 3000; ++i) MakeFiles({"many/f" + std::to_string(i) + ".txt"});
  fs::create_directory_symlink(At("loop"), At("aBc_loop"));
  fs::create_directory_symlink(At("aBc_loop"), At("loop"));
  fs::create_directory(At("B/.hidden"));
  MakeFiles({"B/.hidden/f"});
  const std::pair<std::wstring, platform::TNameMatch> cases[] = {
      {L"*", platform::nmMask}, {L"*.txt", platform::nmMask}, {L"f", platform::nmLiteral}};
  for (const auto& [name, match] : cases) {
    for (const TSubFolders subFolders : {sfPlain, sfAll}) {
      const std::vector<std::wstring> one = Find(WAt(name), subFolders, false, match);
      const auto oneCalls = Calls;
      const auto oneErrors = Errors;
      ASSERT_GT(one.size(), 500u) << name;
      ASSERT_GT(oneCalls.size(), 700u) << name;
      for (const int threads : {2, 8}) {
        EXPECT_EQ(Find(WAt(name), subFolders, false, match, threads), one) << name << threads;
        EXPECT_EQ(Calls, oneCalls) << name << threads;
        EXPECT_EQ(Errors, oneErrors) << name << threads;
      }
    }
  }
}

// Asked for, each file comes with the length and the later of the times
// that its status gave, on one thread and on several (which list apart);
// else both are unknown.
TEST_F(FindFilesTest, LengthsAndTimesComeWithTheFilesWhenLookedUp) {
  for (int i = 0; i < 40; ++i) {
    const std::string name = "d" + std::to_string(i % 4) + "/f" + std::to_string(i);
    fs::create_directories(fs::path(At(name)).parent_path());
    std::ofstream(At(name)) << std::string(static_cast<std::size_t>(i), 'x');
  }
  for (const platform::TEntrySizes sizes : {platform::esUnknown, platform::esLookedUp}) {
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(std::to_string(sizes) + " " + std::to_string(threads));
      std::size_t files = 0;
      FindFiles(
          WAt(L"*"),
          [&](const std::wstring& folder, const TFolderEntry& file) {
            ++files;
            if (sizes == platform::esUnknown) {
              EXPECT_EQ(file.Size, -1);
              EXPECT_EQ(file.LastChanged, -1);
              return;
            }
            platform::TFileTimes times;
            ASSERT_TRUE(platform::GetFileTimes(folder + file.Name, times));
            EXPECT_EQ(file.Size, times.Size);
            EXPECT_EQ(file.LastChanged, std::max(times.Modified, times.Changed));
          },
          sfPlain, true, {}, platform::nmMask, {}, threads, sizes);
      EXPECT_EQ(files, 40u);
    }
  }
}

// More entries listed ahead than the look-ahead holds (65,536) stop the
// threads until the calling thread has taken them; then they go on, and
// every folder after is still handed over once, in order. The calling thread
// is held at the top folder's file until a thread has listed big, which fills
// the look-ahead, and then at big's first file until the threads have listed
// its sub-folders, which they can only once it lets go: a look-ahead that
// never let go would leave them to the calling thread, with the same paths in
// the same order.
TEST_F(FindFilesTest, ListingOnThreadsGoesOnAfterALookAheadThatFilled) {
  MakeFiles({"t"});
  fs::create_directories(At("big"));
  for (int i = 0; i < 70000; ++i) std::ofstream(At("big/" + std::to_string(i)));
  constexpr int folders = 300;
  for (int i = 0; i < folders; ++i) MakeFiles({"big/sub" + std::to_string(i) + "/f"});
  const std::vector<std::wstring> one = Find(WAt(L"*"), sfPlain, false);
  ASSERT_EQ(one.size(), 70301u);
  for (const int threads : {2, 8}) {
    std::atomic<std::int32_t> listedAhead = 0;
    // How many folders the threads had listed when the calling thread went
    // on from the top folder's file, and from big's first.
    std::vector<std::int32_t> listedWhileHeld;
    const auto holdUntil = [&](std::int32_t listed) {
      const auto deadline = std::chrono::steady_clock::now() + testing_support::WatchedDeadline;
      while (listedAhead.load() < listed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      listedWhileHeld.push_back(listedAhead.load());
    };
    std::vector<std::wstring> list;
    FindFiles(
        WAt(L"*"),
        [&](const std::wstring& folder, const TFolderEntry& file) {
          if (folder.empty()) holdUntil(1);
          if (folder == L"big/" && listedWhileHeld.size() == 1) holdUntil(1 + folders);
          list.push_back(folder + file.Name);
        },
        sfPlain, false, {}, platform::nmMask, {}, threads, platform::esUnknown, nullptr,
        &listedAhead);
    EXPECT_EQ(list, one) << threads;
    EXPECT_EQ(listedWhileHeld, (std::vector<std::int32_t>{1, 1 + folders}))
        << threads << " threads: the look-ahead never let go";
  }
}

// A folder that goes while threads list ahead is either listed before it
// went or reported, and so is its sub-folder: never silently left out. It
// goes at once, moved out of the tree, where a listing started before still
// lists all of it.
TEST_F(FindFilesTest, AFolderThatGoesWhileThreadsListIsListedOrReported) {
  const std::wstring gone = WAt(L"a/gone/"), deeper = WAt(L"a/gone/deeper/");
  const std::string away = RootBytes + "_away";
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 40; ++i) MakeFiles({"a/" + std::to_string(i) + "/f"});
    MakeFiles({"a/gone/f1", "a/gone/f2", "a/gone/deeper/f", "z/f"});
    BeforeListing = [&](const std::wstring& folder) {
      if (folder == WAt(L"a/0/")) fs::rename(At("a/gone"), away);
    };
    const TNames found = AsSet(Find(WAt(L"*"), sfPlain, false, platform::nmMask, 2));
    BeforeListing = {};
    TNames expected;
    for (int i = 0; i < 40; ++i) expected.insert(L"a/" + std::to_wstring(i) + L"/f");
    expected.insert(L"z/f");
    decltype(Errors) errors;
    const std::wstring missing = L"No such file or directory";
    if (found.count(L"a/gone/f1") == 0) {
      errors.emplace_back(gone, missing);
    } else {
      expected.insert({L"a/gone/f1", L"a/gone/f2"});
      if (found.count(L"a/gone/deeper/f") == 0) {
        errors.emplace_back(deeper, missing);
      } else {
        expected.insert(L"a/gone/deeper/f");
      }
    }
    EXPECT_EQ(found, expected) << round;
    EXPECT_EQ(Errors, errors) << round;
    fs::remove_all(At("a"));
    fs::remove_all(away);
  }
}

TEST_F(FindFilesTest, NothingToSelectIsNoError) {
  MakeFiles({"f", "a/f"});
  fs::create_directory(At("empty"));
  const std::pair<std::wstring, platform::TNameMatch> cases[] = {
      {L"*.none", platform::nmMask},
      {L"absent", platform::nmLiteral},
      {L"empty/*", platform::nmMask},
      {L"missing/*", platform::nmMask},
      {L"no/such/dir/*.txt", platform::nmMask},
      {L"no/such/dir/f", platform::nmLiteral},
      {L"f/*", platform::nmMask},  // a file where the folder should be
  };
  for (const auto& [pattern, match] : cases) {
    for (const TSubFolders subFolders : {sfNone, sfPlain, sfAll}) {
      EXPECT_TRUE(Find(WAt(pattern), subFolders, true, match).empty()) << pattern;
      EXPECT_TRUE(Errors.empty()) << pattern << " " << Errors.front().first;
      EXPECT_EQ(Calls.front(), std::make_pair(FolderPart(WAt(pattern)), 0)) << pattern;
    }
  }
}

// A link that leads to itself is a folder name that no one, root included,
// can list.
TEST_F(FindFilesTest, APatternFolderThatCannotBeListedIsReported) {
  fs::create_directory_symlink(At("loop"), At("loop"));
  for (const TSubFolders subFolders : {sfNone, sfPlain, sfAll}) {
    EXPECT_TRUE(Find(WAt(L"loop/*"), subFolders, true).empty());
    EXPECT_EQ(Errors, (decltype(Errors){{WAt(L"loop/"), L"Too many levels of symbolic links"}}));
  }
}

// Permissions do not bind root, so as root the test runs itself again as
// nobody.
TEST_F(FindFilesTest, FoldersWithoutPermissionAreReportedAndTheRestIsListed) {
  if (std::system("test \"$(id -u)\" = 0") == 0) {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                                fs::read_symlink("/proc/self/exe").string() +
                                "' --gtest_filter=" + test->test_suite_name() + "." + test->name();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    return;
  }
  const fs::perms none = fs::perms::none, readOnly = fs::perms::owner_read,
                  searchOnly = fs::perms::owner_exec;
  const TNames allButLocked = {L"f", L"a/f", L"a/z/f"};
  struct TCase {
    fs::perms Locked;
    std::wstring Name;
    platform::TNameMatch Match;
    TNames Files;
  } cases[] = {
      {none, L"*", platform::nmMask, allButLocked},
      {none, L"f", platform::nmLiteral, allButLocked},
      // The name is looked up on its own and the sub-folders listed apart:
      // either failing is one report.
      {readOnly, L"f", platform::nmLiteral, allButLocked},
      {searchOnly, L"f", platform::nmLiteral, {L"f", L"a/f", L"a/locked/f", L"a/z/f"}},
  };
  for (const auto& c : cases) {
    MakeFiles({"f", "a/f", "a/locked/f", "a/z/f"});
    fs::permissions(At("a/locked"), c.Locked);
    EXPECT_EQ(AsSet(Find(WAt(c.Name), sfPlain, false, c.Match)), c.Files) << c.Name;
    EXPECT_EQ(Errors, (decltype(Errors){{WAt(L"a/locked/"), L"Permission denied"}})) << c.Name;
    Find(WAt(L"a/locked/") + c.Name, sfPlain, true, c.Match);
    EXPECT_EQ(Errors, (decltype(Errors){{WAt(L"a/locked/"), L"Permission denied"}})) << c.Name;
    fs::permissions(At("a/locked"), fs::perms::owner_all);
  }
}

// A folder's entries by kind and in code-point order, whatever the order of
// the file system; a folder that is not there lists as empty, one that cannot
// be listed says so.
TEST_F(FindFilesTest, ListFolderSortsFilesAndFoldersApart) {
  MakeFiles({"full/b", "full/a", "full/B", "full/sub/x", "full/.hidden", "empty/.keep", "file"});
  fs::remove(At("empty/.keep"));
  fs::create_directory_symlink(At("full/sub"), At("full/linked"));
  fs::create_symlink(At("nowhere"), At("full/dangling"));
  fs::create_directory_symlink(At("loop"), At("loop"));
  using namespace platform;
  struct TCase {
    std::wstring Folder;
    bool Listed;
    std::vector<std::pair<std::wstring, std::uint32_t>> Files;
    std::vector<std::wstring> Folders;
  } cases[] = {
      {L"full/",
       true,
       {{L".hidden", aHidden},
        {L"B", 0},
        {L"a", 0},
        {L"b", 0},
        {L"dangling", aReparsePoint | aDevice}},
       {L"linked", L"sub"}},
      {L"empty/", true, {}, {}},
      {L"missing/", true, {}, {}},
      {L"file/", true, {}, {}},
      {L"loop/", false, {}, {}},
  };
  for (const TCase& c : cases) {
    const TFolderEntries entries = ListFolder(WAt(c.Folder));
    EXPECT_EQ(entries.Listed, c.Listed) << c.Folder;
    std::vector<std::pair<std::wstring, std::uint32_t>> files;
    for (const TFolderEntry& file : entries.Files) files.emplace_back(file.Name, file.Attributes);
    EXPECT_EQ(files, c.Files) << c.Folder;
    EXPECT_EQ(entries.Folders, c.Folders) << c.Folder;
  }
}

TEST_F(FindFilesTest, AMaskThatMatchesAFolderDoesNotListIt) {
  MakeFiles({"b/inside.txt", "a/b/deep.txt", "a/bb.txt"});
  EXPECT_TRUE(Find(WAt(L"b"), sfNone, true).empty());
  EXPECT_EQ(AsSet(Find(WAt(L"b*"), sfPlain, false)), (TNames{L"a/bb.txt"}));
}

TEST_F(FindFilesTest, HiddenAndLinkedFoldersAreNotEntered) {
  MakeFiles({".x", "plain/p.txt", ".git/config", ".git/.deep/d", ".outside/o.txt"});
  // .outside is reachable through the link too; the loop leads back to the root.
  fs::create_directory_symlink(At(".outside"), At("plain/linked"));
  fs::create_directory_symlink(RootBytes, At("plain/loop"));
  fs::create_symlink(At("plain/p.txt"), At("filelink"));
  fs::create_symlink(At("nowhere"), At("dangling"));

  EXPECT_EQ(AsSet(Find(WAt(L"*"), sfPlain, false)),
            (TNames{L".x", L"plain/p.txt", L"filelink", L"dangling"}));
  EXPECT_EQ(Calls.size(), 2u);  // the root and plain/

  // Every folder but the links, each file once.
  EXPECT_EQ(Find(WAt(L"*"), sfAll, false).size(), 7u);
  EXPECT_EQ(AsSet(Find(WAt(L"*"), sfAll, false)),
            (TNames{L".x", L"plain/p.txt", L"filelink", L"dangling", L".git/config",
                    L".git/.deep/d", L".outside/o.txt"}));
  EXPECT_EQ(Calls.size(), 5u);
  // A mask selects its files in the hidden folders too.
  EXPECT_EQ(AsSet(Find(WAt(L"?"), sfAll, false)), (TNames{L".git/.deep/d"}));
}

// The rule is one for both platforms; the words are what each one's listing
// gives (on Windows hidden, system and read-only folders, junctions and the
// "." and ".." entries; on POSIX a name that begins with "." is hidden).
TEST(IsEnteredFolderTest, ByAttributeWordAndName) {
  using namespace platform;
  // Bits of Windows attribute words that say how a folder is stored, with
  // the Win32 values; a listing hands them over as they are.
  constexpr std::uint32_t compressed = 0x800, offline = 0x1000, notContentIndexed = 0x2000,
                          encrypted = 0x4000, recallOnOpen = 0x40000, pinned = 0x80000,
                          unpinned = 0x100000, recallOnDataAccess = 0x400000;
  struct TCase {
    std::uint32_t Attributes;
    std::wstring Name;
    bool Plain, All;
  } cases[] = {
      {aDirectory, L"sub", true, true},
      {aDirectory, L"sub.d", true, true},
      // Documents, Music and other folders that Explorer customises.
      {aDirectory | aReadOnly, L"Documents", true, true},
      {aDirectory | aArchive, L"sub", true, true},
      {aDirectory | compressed, L"sub", true, true},
      {aDirectory | encrypted, L"sub", true, true},
      {aDirectory | notContentIndexed, L"sub", true, true},
      {aDirectory | offline, L"sub", true, true},
      // Cloud placeholders: OneDrive's folders, kept online or on the disk.
      {aDirectory | recallOnOpen, L"sub", true, true},
      {aDirectory | recallOnDataAccess | unpinned, L"OneDrive", true, true},
      {aDirectory | pinned | aArchive, L"OneDrive", true, true},
      {aDirectory | aReadOnly | aArchive | compressed | notContentIndexed, L"sub", true, true},
      {aDirectory | aHidden, L"sub", false, true},
      {aDirectory | aSystem, L"sub", false, true},
      {aDirectory | aHidden | aReadOnly, L"sub", false, true},
      {aDirectory | aSystem | aArchive | compressed, L"sub", false, true},
      {aDirectory | aHidden | aSystem, L"System Volume Information", false, true},
      {aDirectory, L".config", false, true},
      {aDirectory | aHidden, L".config", false, true},
      {aDirectory | aReadOnly, L".config", false, true},
      {aDirectory | aReparsePoint, L"junction", false, false},
      {aDirectory | aReparsePoint | aReadOnly, L"junction", false, false},
      {aDirectory | aReparsePoint | recallOnDataAccess, L"OneDrive", false, false},
      {aDirectory | aReparsePoint | aHidden | aSystem, L"Application Data", false, false},
      {aDirectory | aReparsePoint | aHidden, L".linked", false, false},
      {aDirectory, L".", false, false},
      {aDirectory, L"..", false, false},
      {aDirectory | aReadOnly, L"..", false, false},
      {0, L"file", false, false},
      {aArchive, L"file", false, false},
      {aHidden, L".profile", false, false},
      {aReparsePoint, L"filelink", false, false},
      {aDevice, L"fifo", false, false},
      {aReparsePoint | aDevice, L"dangling", false, false},
  };
  for (const TCase& c : cases) {
    EXPECT_FALSE(IsEnteredFolder(c.Attributes, c.Name, sfNone)) << c.Name;
    EXPECT_EQ(IsEnteredFolder(c.Attributes, c.Name, sfPlain), c.Plain)
        << c.Name << " 0x" << std::hex << c.Attributes;
    EXPECT_EQ(IsEnteredFolder(c.Attributes, c.Name, sfAll), c.All)
        << c.Name << " 0x" << std::hex << c.Attributes;
  }
}

TEST_F(FindFilesTest, AFifoIsListedLikeAFile) {
  MakeFiles({"sub/f.txt"});
  if (std::system(("mkfifo '" + At("sub/pipe") + "'").c_str()) != 0) {
    GTEST_SKIP() << "mkfifo is not available";
  }
  EXPECT_EQ(AsSet(Find(WAt(L"*"), sfPlain, false)), (TNames{L"sub/f.txt", L"sub/pipe"}));
}

TEST_F(FindFilesTest, UndecodableNamesComeBackAndLeadToTheirFiles) {
  MakeFiles({"ok.bin", "\xff.bin"});
  const std::vector<std::wstring> list = Find(WAt(L"*.bin"), sfNone, true);
  ASSERT_EQ(list.size(), 2u);
  const std::wstring odd = list[0] == WAt(L"ok.bin") ? list[1] : list[0];
  const std::wstring name = NamePart(odd);
  ASSERT_EQ(name.size(), 5u);
  EXPECT_GE(name[0], 0xDC00);  // a lone surrogate stands for the byte
  EXPECT_LE(name[0], 0xDFFF);

  EXPECT_EQ(Find(odd, sfNone, true), std::vector<std::wstring>{odd});
  EXPECT_EQ(TrueCasePath(odd), odd);
}

TEST_F(FindFilesTest, TrueCasePathKeepsPosixPaths) {
  MakeFiles({"Dir/File.txt"});
  struct TCase {
    std::wstring Path, Expected;
  } cases[] = {
      {L"/", L""},
      {Root, Root},
      {WAt(L"Dir/File.txt"), WAt(L"Dir/File.txt")},
      {WAt(L"Dir/"), WAt(L"Dir/")},
      {WAt(L"missing/x.txt"), WAt(L"missing/x.txt")},
      {WAt(L"dir/file.txt"), WAt(L"dir/file.txt")},
  };
  for (const auto& c : cases) EXPECT_EQ(TrueCasePath(c.Path), c.Expected) << c.Path;

  const fs::path previous = fs::current_path();
  fs::current_path(RootBytes);
  EXPECT_EQ(TrueCasePath(L"Dir/File.txt"), L"Dir/File.txt");
  fs::current_path(previous);
}

// "*" and "?" are legal in POSIX names; a name that exists is never a mask.
TEST_F(FindFilesTest, NamesWithWildcardsAreLookedUpLiterally) {
  MakeFiles({"wc/a*b", "wc/aXb", "wc/aYYb", "wc/sub/a*b", "wc/sub/aZb", "g*/s.txt", "gA/s.txt",
             "gE/s.txt", "g?/t"});
  for (const std::wstring name : {L"wc/a*b", L"g*/s.txt", L"g*", L"g?/t", L"wc/sub/a*b"}) {
    EXPECT_EQ(TrueCasePath(WAt(name)), WAt(name));
  }
  EXPECT_EQ(AsSet(Find(WAt(L"wc/a*b"), sfPlain, false, platform::nmLiteral)),
            (TNames{L"a*b", L"sub/a*b"}));
  EXPECT_EQ(AsSet(Find(WAt(L"wc/a*b"), sfNone, false)), (TNames{L"a*b", L"aXb", L"aYYb"}));
  EXPECT_EQ(AsSet(Find(WAt(L"g*/*"), sfNone, false)), (TNames{L"s.txt"}));
}

TEST(TrueCasePathTest, TakesTheStoredNamesUnderTheWindowsRules) {
  // What a Windows folder stores, looked up without regard to case, with a
  // short alias that leads to its long name.
  const std::map<std::wstring, std::wstring> stored = {
      {L"c:\\data", L"Data"},
      {L"c:\\data\\sub", L"Sub"},
      {L"c:\\data\\sub\\file.txt", L"File.txt"},
      {L"c:\\progra~1", L"Program Files"},
      {L"\\\\server\\share\\dir", L"Dir"},
  };
  const TStoredNameLookup lookup = [&](const std::wstring& path) -> std::optional<std::wstring> {
    std::wstring key;
    for (const wchar_t c : path) key += (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c;
    const auto found = stored.find(key);
    if (found == stored.end()) return std::nullopt;
    return found->second;
  };
  struct TCase {
    std::wstring Path, Expected;
  } cases[] = {
      {L"c:\\DATA\\", L"c:\\Data\\"},
      {L"C:\\data\\SUB\\FILE.TXT", L"C:\\Data\\Sub\\File.txt"},
      {L"C:\\PROGRA~1\\x", L"C:\\Program Files\\x"},
      {L"C:\\missing\\sub", L"C:\\missing\\sub"},
      {L"C:\\", L"C:"},
      {L"C:", L"C:"},
      {L"\\\\server\\share\\", L"\\\\server\\share"},
      {L"\\\\server\\share\\DIR", L"\\\\server\\share\\Dir"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrueCasePath(c.Path, psWindows, lookup), c.Expected) << c.Path;
  }
}

TEST_F(FindFilesTest, FindFirstByAttributesPassesOverUnwantedBits) {
  MakeFiles({"plain.txt", ".hidden", "sub/x"});
  fs::create_symlink(At("plain.txt"), At("link"));
  struct TCase {
    std::uint32_t Wanted;
    TNames Names;
  } cases[] = {
      {0, {L"plain.txt"}},
      {platform::aDirectory, {L"plain.txt", L"sub"}},
      {platform::aHidden, {L"plain.txt", L".hidden"}},
      {platform::aReparsePoint, {L"plain.txt", L"link"}},
      {0xFFFFFFFF, {L"plain.txt", L".hidden", L"sub", L"link"}},
  };
  for (const auto& c : cases) {
    TFileSearch search;
    TNames names;
    std::uint32_t result = FindFirstByAttributes(WAt(L"*"), c.Wanted, search);
    for (; result == platform::eSuccess; result = FindNextByAttributes(search)) {
      EXPECT_EQ(search.EntryAttributes & ~c.Wanted, 0u) << search.EntryName;
      EXPECT_EQ(search.EntryName, search.RawEntry.Name);
      names.insert(search.EntryName);
    }
    EXPECT_EQ(result, platform::eNoMoreFiles);
    EXPECT_NE(search.SearchHandle, nullptr) << "the end leaves the search for CloseSearch";
    CloseSearch(search);
    EXPECT_EQ(search.SearchHandle, nullptr);
    CloseSearch(search);
    EXPECT_EQ(names, c.Names) << c.Wanted;
  }
}

TEST_F(FindFilesTest, FindFirstByAttributesClosesWhenNothingIsWanted) {
  MakeFiles({".only-hidden"});
  TFileSearch search;
  EXPECT_EQ(FindFirstByAttributes(WAt(L"*"), 0, search), platform::eNoMoreFiles);
  EXPECT_EQ(search.SearchHandle, nullptr);
  EXPECT_EQ(FindFirstByAttributes(WAt(L"missing/*"), 0xFFFFFFFF, search), platform::ePathNotFound);
  EXPECT_EQ(search.SearchHandle, nullptr);
}

TEST_F(FindFilesTest, ExistenceByKind) {
  MakeFiles({"File.txt", "Dir/x"});
  fs::create_directory_symlink(At("Dir"), At("DirLink"));
  fs::create_symlink(At("nowhere"), At("Dangling"));
  struct TCase {
    std::wstring Path;
    bool File, Folder;
  } cases[] = {
      {WAt(L"File.txt"), true, false},    {WAt(L"Dir"), false, true},
      {WAt(L"Dir/"), false, true},        {WAt(L"DirLink"), false, true},
      {WAt(L"Dangling"), true, false},    {WAt(L"missing"), false, false},
      {WAt(L"File.txt/x"), false, false}, {L"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(c.Path), c.File) << c.Path;
    EXPECT_EQ(FolderExists(c.Path), c.Folder) << c.Path;
  }
}

}  // namespace
}  // namespace hsum
