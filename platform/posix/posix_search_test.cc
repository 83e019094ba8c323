// posix_search_test.cc - attribute words, masks, error codes and full paths on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "text/utf8.h"

namespace hsum::platform {
namespace {

using TListing = std::map<std::wstring, std::uint32_t>;

// Gives each test a new temporary folder and the means to fill and list it. Entries are made with
// plain system calls on byte paths under RootBytes, and looked up through the platform functions
// with wide paths under Root, which is the same folder decoded. What is listed can thus be
// compared with what was really created.
class PosixSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = testing::TempDir() + "hsum_search_XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    RootBytes = templ;
    Root = DecodeUtf8Escaped(templ);
  }
  // Removes links themselves, not what they lead to. A folder whose permissions a test took away
  // has to get them back first, or its contents could not be deleted here.
  void TearDown() override { std::filesystem::remove_all(RootBytes); }

  std::string At(const std::string& name) const { return RootBytes + "/" + name; }
  std::wstring WAt(const std::wstring& name) const { return Root + L"/" + name; }

  // One value of each entry of the folder, listed with sizes, by name.
  std::map<std::wstring, std::int64_t> ListedValues(
      TEntrySizes sizes, const std::function<std::int64_t(const TFindData&)>& value) const {
    std::map<std::wstring, std::int64_t> found;
    TSearchHandle handle = nullptr;
    TFindData data;
    EXPECT_EQ(FindFirst(WAt(L"*"), handle, data, nmMask, sizes), eSuccess);
    // ASSERT macros need a void function, so a failed search is recorded by the EXPECT above and
    // ends here, before the loop would use data that was not filled.
    if (handle == nullptr) return found;
    do {
      // The first entry is already in data after FindFirst, hence the loop that tests at its end.
      found[data.Name] = value(data);
    } while (FindNext(handle, data) == eSuccess);
    FindClose(handle);
    return found;
  }

  // The name is taken as raw bytes, so it may be invalid UTF-8, and it may lead through a
  // subfolder that exists already. A failed ASSERT leaves this helper, not the test that called
  // it.
  void MakeFile(const std::string& name) const {
    const int descriptor = ::open(At(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0) << name;
    ::close(descriptor);
  }
  void MakeFolder(const std::string& name) const { ASSERT_EQ(::mkdir(At(name).c_str(), 0755), 0); }
  // The target is stored as text and need not exist, which is what allows links to nothing and a
  // link to itself. A relative target would be resolved from the link's folder; the tests pass
  // full paths.
  void MakeLink(const std::string& target, const std::string& name) const {
    ASSERT_EQ(::symlink(target.c_str(), At(name).c_str()), 0);
  }

  // Every entry FindFirst/FindNext deliver for the pattern, or the error of
  // FindFirst with an empty listing.
  static TListing List(const std::wstring& pattern, std::uint32_t& error,
                       TNameMatch match = nmMask) {
    TListing listing;
    TSearchHandle handle = nullptr;
    TFindData data;
    error = FindFirst(pattern, handle, data, match);
    if (error != eSuccess) {
      // A failed search must leave no handle behind, as nothing here would close it.
      EXPECT_EQ(handle, nullptr);
      return listing;
    }
    do {
      // A map would silently merge a name delivered twice; the result of emplace reveals it.
      EXPECT_TRUE(listing.emplace(data.Name, data.Attributes).second) << "listed twice";
    } while (FindNext(handle, data) == eSuccess);
    // Asking again after the end must give the end again. A literal lookup has no directory
    // stream, so its first FindNext already answers this way.
    EXPECT_EQ(FindNext(handle, data), eNoMoreFiles);
    FindClose(handle);
    return listing;
  }

  // One entry of every kind, and the attribute words they must be listed with.
  TListing MakeEveryKindOfEntry() const {
    MakeFile("file");
    MakeFolder("dir");
    MakeFile(".hidden");
    MakeFolder(".hdir");
    MakeLink(At("dir"), "linkdir");
    MakeLink(At("file"), "linkfile");
    MakeLink(At("missing"), "dangling");
    // Following this link fails with ELOOP, so it counts as a link without a target, like
    // "dangling".
    MakeLink(At("loop"), "loop");
    EXPECT_EQ(::mkfifo(At("fifo").c_str(), 0644), 0);
    // A link has the reparse bit plus the type of its target: "linkdir" gets aReparsePoint for
    // itself and aDirectory from "dir". Where the target cannot be reached, aDevice takes the
    // place of the type. The hidden bit depends on the entry's own name alone.
    return {
        {L"file", 0},
        {L"dir", aDirectory},
        {L".hidden", aHidden},
        {L".hdir", aHidden | aDirectory},
        {L"linkdir", aReparsePoint | aDirectory},
        {L"linkfile", aReparsePoint},
        {L"dangling", aReparsePoint | aDevice},
        {L"loop", aReparsePoint | aDevice},
        {L"fifo", aDevice},
    };
  }

  std::string RootBytes;
  std::wstring Root;
};

TEST_F(PosixSearchTest, AttributeWordsOfEveryKindOfEntry) {
  const TListing expected = MakeEveryKindOfEntry();
  std::uint32_t error = 0;
  EXPECT_EQ(List(WAt(L"*"), error), expected);
  EXPECT_EQ(error, eSuccess);

  // The single-path lookup and the literal search agree with the listing.
  for (const auto& [name, attributes] : expected) {
    // A start value that no entry has: "file" expects 0, so starting from 0 would hide a lookup
    // that wrote nothing.
    std::uint32_t found = 0xDEAD;
    EXPECT_EQ(GetPathAttributes(WAt(name), found), eSuccess) << name;
    EXPECT_EQ(found, attributes) << name;
    // These names hold no wildcard, so the default mask search becomes a direct lookup of one
    // entry. For "linkdir" that gives the link itself, not the contents of the folder behind it.
    EXPECT_EQ(List(WAt(name), error), (TListing{{name, attributes}})) << name;
  }
}

// Asked for lengths, a listing gives each entry that is not a folder the
// length of what it is, a link's target's; folders and links to nothing have
// none, and a listing not asked has none at all.
TEST_F(PosixSearchTest, ListedLengthsAreThoseOfTheFilesThemselves) {
  MakeEveryKindOfEntry();
  // Gives the file a length without writing data. "linkfile" must show the same 12345, since its
  // length is read through the link.
  ASSERT_EQ(::truncate(At("file").c_str(), 12345), 0);
  const std::map<std::wstring, std::int64_t> expected = {
      {L"file", 12345},     {L"dir", -1},      {L".hidden", 0}, {L".hdir", -1}, {L"linkdir", -1},
      {L"linkfile", 12345}, {L"dangling", -1}, {L"loop", -1},   {L"fifo", 0},
  };
  for (const TEntrySizes sizes : {esLookedUp, esUnknown}) {
    const std::map<std::wstring, std::int64_t> found =
        ListedValues(sizes, [](const TFindData& data) { return data.Size; });
    if (sizes == esLookedUp) {
      EXPECT_EQ(found, expected);
    } else {
      // Without a request for lengths, the -1 set before an entry is examined has to remain, even
      // for links, whose status is read anyway to learn their type.
      for (const auto& [name, size] : found) EXPECT_EQ(size, -1) << EncodeUtf8Escaped(name);
    }
  }
}

// Asked for lengths, a listing gives each file the later of its two times
// as well, a link's target's: a modification time set a day ahead is it.
TEST_F(PosixSearchTest, ListedTimesAreTheLaterOfTheFilesOwn) {
  MakeEveryKindOfEntry();
  // Setting a file's times makes its status-change time the present, and that one cannot be
  // chosen. A modification time 86400 seconds ahead is therefore certain to be the later of the
  // two.
  const std::int64_t ahead = static_cast<std::int64_t>(::time(nullptr)) + 24 * 3600;
  const timespec times[2] = {{ahead, 0}, {ahead, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, At("file").c_str(), times, 0), 0);
  for (const TEntrySizes sizes : {esLookedUp, esUnknown}) {
    std::map<std::wstring, std::int64_t> found =
        ListedValues(sizes, [](const TFindData& data) { return data.LastChanged; });
    // LastChanged counts nanoseconds, so the seconds are multiplied by 1000000000. The times were
    // set with a nanosecond part of 0, which makes the comparison exact.
    const std::int64_t expected = sizes == esLookedUp ? ahead * 1000000000 : -1;
    // A name missing from the listing would be inserted here with 0, which equals neither expected
    // value, so it fails too.
    EXPECT_EQ(found[L"file"], expected);
    EXPECT_EQ(found[L"linkfile"], expected);
    EXPECT_EQ(found[L"dir"], -1);
    EXPECT_EQ(found[L"dangling"], -1);
    // Made now: its status-change time is the later, and before the file's.
    if (sizes == esLookedUp) {
      EXPECT_GT(found[L".hidden"], 0);
      EXPECT_LT(found[L".hidden"], expected);
    }
  }
}

TEST_F(PosixSearchTest, PathAttributesOfRootDeviceAndDotNames) {
  MakeFolder(".hdir");
  // The hidden bit comes from the last component once trailing slashes are cut: ".hdir/" is judged
  // as ".hdir" and is hidden, while "." and ".." do not count as hidden names. For "/" the
  // component is empty.
  struct TCase {
    std::wstring Path;
    std::uint32_t Attributes;
  } cases[] = {
      {L"/", aDirectory},
      {L"/dev/null", aDevice},
      {WAt(L".hdir/"), aHidden | aDirectory},
      {WAt(L".hdir/."), aDirectory},
      {WAt(L".hdir/.."), aDirectory},
  };
  for (const auto& c : cases) {
    std::uint32_t attributes = 0xDEAD;
    EXPECT_EQ(GetPathAttributes(c.Path, attributes), eSuccess) << c.Path;
    EXPECT_EQ(attributes, c.Attributes) << c.Path;
  }
}

TEST_F(PosixSearchTest, ErrorCodesLeaveAttributesAlone) {
  MakeFile("file");
  // "missing" has an existing folder and "missing/deeper" has not, which separates the two
  // not-found codes. The 300-character name exceeds the limit for one component. The empty path
  // fails with ENOENT, and its containing folder is taken as ".", which exists.
  struct TCase {
    std::wstring Path;
    std::uint32_t Error;
  } cases[] = {
      {WAt(L"missing"), eFileNotFound},
      {WAt(L"missing/deeper"), ePathNotFound},
      {WAt(L"file/x"), ePathNotFound},
      {WAt(std::wstring(300, L'n')), eInvalidName},
      {L"", eFileNotFound},
  };
  for (const auto& c : cases) {
    std::uint32_t attributes = 0xDEAD;
    EXPECT_EQ(GetPathAttributes(c.Path, attributes), c.Error) << c.Path;
    EXPECT_EQ(attributes, 0xDEADu) << c.Path;
  }
}

TEST_F(PosixSearchTest, MasksMatchCaseSensitivelyAndLeaveOutDotEntries) {
  // Several names contain "*" or "?" themselves, to show that these are wildcards in the mask but
  // ordinary characters in a name.
  const std::set<std::wstring> all = {L"a.txt", L"b.TXT", L"ab.txt", L".x.txt", L"a*b",
                                      L"c?d",   L"cxd",   L"**",     L"*x.txt", L"a*b.txt"};
  for (const std::wstring& name : all) MakeFile(EncodeUtf8Escaped(name));
  // "*b*t" takes "ab.txt" and "a*b.txt" but not "b.TXT", whose last letter is a capital. The mask
  // "c?d" finds the file of that very name as well as "cxd".
  struct TCase {
    std::wstring Mask;
    std::set<std::wstring> Names;
  } cases[] = {
      {L"*", all},
      {L"?*", all},
      {L"*.txt", {L"a.txt", L"ab.txt", L".x.txt", L"*x.txt", L"a*b.txt"}},
      {L"*.TXT", {L"b.TXT"}},
      {L"?.txt", {L"a.txt"}},
      {L"a*.txt", {L"a.txt", L"ab.txt", L"a*b.txt"}},
      {L"a*b", {L"a*b"}},
      {L"c?d", {L"c?d", L"cxd"}},
      {L"*b*t", {L"ab.txt", L"a*b.txt"}},
      {L"???", {L"a*b", L"c?d", L"cxd"}},
      {L"??", {L"**"}},
      {L"ab", {}},
      {L"z*", {}},
  };
  for (const auto& c : cases) {
    std::uint32_t error = 0;
    std::set<std::wstring> names;
    for (const auto& entry : List(WAt(c.Mask), error)) names.insert(entry.first);
    EXPECT_EQ(names, c.Names) << c.Mask;
    // The two empty cases get there differently: "ab" is a direct lookup that fails, while "z*"
    // reads the whole folder and has its end of listing turned into eFileNotFound.
    EXPECT_EQ(error, c.Names.empty() ? eFileNotFound : eSuccess) << c.Mask;
  }
}

TEST_F(PosixSearchTest, MaskAndFoldersDeliversMatchingFilesAndEveryFolder) {
  TListing all = MakeEveryKindOfEntry();
  MakeFile("a.txt");
  MakeFolder("sub.txt");
  MakeLink(At("file"), "link.txt");
  all.insert({{L"a.txt", 0}, {L"sub.txt", aDirectory}, {L"link.txt", aReparsePoint}});
  struct TCase {
    std::wstring Mask;
    // Names the matching entries that are not folders; the folders are added below by their
    // attribute bit. "linkdir" has that bit too, so a link to a folder is delivered whatever the
    // mask.
    std::set<std::wstring> Files;
  } cases[] = {
      {L"*.txt", {L"a.txt", L"link.txt"}},
      {L"fi?e", {L"file"}},
      {L"z*", {}},
      {L"*",
       {L"file", L".hidden", L"linkfile", L"dangling", L"loop", L"fifo", L"a.txt", L"link.txt"}},
  };
  for (const auto& c : cases) {
    TListing expected;
    for (const auto& [name, attributes] : all) {
      if ((attributes & aDirectory) != 0 || c.Files.count(name) != 0) {
        expected.emplace(name, attributes);
      }
    }
    std::uint32_t error = 0;
    EXPECT_EQ(List(WAt(c.Mask), error, nmMaskAndFolders), expected) << c.Mask;
    // Even "z*", which matches no name, succeeds, because the folders alone make a listing.
    EXPECT_EQ(error, eSuccess) << c.Mask;
  }
  // A folder with neither matching files nor sub-folders lists nothing.
  MakeFolder("empty");
  std::uint32_t error = 0;
  EXPECT_TRUE(List(WAt(L"empty/*.txt"), error, nmMaskAndFolders).empty());
  EXPECT_EQ(error, eFileNotFound);
  EXPECT_TRUE(List(WAt(L"missing/*"), error, nmMaskAndFolders).empty());
  EXPECT_EQ(error, ePathNotFound);
}

TEST_F(PosixSearchTest, SearchErrorCodes) {
  MakeFile("file");
  // A folder that cannot be opened, or is a file, makes the path wrong; a missing last name in an
  // existing folder makes the file missing. "." and ".." are refused as names to find, and then
  // only their folder decides the code.
  struct TCase {
    std::wstring Pattern;
    std::uint32_t Error;
  } cases[] = {
      {WAt(L"missing"), eFileNotFound},
      {WAt(L"missing/*"), ePathNotFound},
      {WAt(L"missing/name"), ePathNotFound},
      {WAt(L"file/*"), ePathNotFound},
      {WAt(L"file/name"), ePathNotFound},
      {WAt(L""), eFileNotFound},  // a pattern ending in "/" has no name to find
      {WAt(L"."), eFileNotFound},
      {WAt(L".."), eFileNotFound},
      {WAt(std::wstring(300, L'n')), eInvalidName},
  };
  for (const auto& c : cases) {
    std::uint32_t error = 0;
    EXPECT_TRUE(List(c.Pattern, error).empty()) << c.Pattern;
    EXPECT_EQ(error, c.Error) << c.Pattern;
  }
}

TEST_F(PosixSearchTest, SystemErrorIsTheErrnoOfTheFailure) {
  MakeFile("file");
  MakeLink(At("loop"), "loop");
  // Pairs the program's own code with the errno behind it. eAccessDenied is also the code for
  // errors without one of their own, such as ELOOP, so there only SystemError tells the cause.
  struct TCase {
    std::wstring Pattern;
    TNameMatch Match;
    std::uint32_t Error;
    int SystemError;
  } cases[] = {
      {WAt(L"file"), nmMask, eSuccess, 0},
      {WAt(L"f*"), nmMask, eSuccess, 0},
      {WAt(L"missing/*"), nmMask, ePathNotFound, ENOENT},
      {WAt(L"missing/name"), nmLiteral, ePathNotFound, ENOENT},
      {WAt(L"file/*"), nmMaskAndFolders, ePathNotFound, ENOTDIR},
      {WAt(L"file/name"), nmLiteral, ePathNotFound, ENOTDIR},
      {WAt(L"loop/*"), nmMask, eAccessDenied, ELOOP},
      {WAt(L"loop/name"), nmLiteral, eAccessDenied, ELOOP},
      {WAt(std::wstring(300, L'n')), nmLiteral, eInvalidName, ENAMETOOLONG},
      // Nothing failed: the name is just not there.
      {WAt(L"z*"), nmMask, eFileNotFound, ENOENT},
      {WAt(L"absent"), nmLiteral, eFileNotFound, ENOENT},
      {WAt(L".."), nmLiteral, eFileNotFound, ENOENT},
      {WAt(L""), nmMask, eFileNotFound, ENOENT},
  };
  for (const auto& c : cases) {
    TSearchHandle handle = nullptr;
    TFindData data;
    // Set to a wrong value so that a successful search must be seen to write its 0.
    data.SystemError = 0xDEAD;
    EXPECT_EQ(FindFirst(c.Pattern, handle, data, c.Match), c.Error) << EncodeUtf8Escaped(c.Pattern);
    EXPECT_EQ(data.SystemError, static_cast<std::uint32_t>(c.SystemError))
        << EncodeUtf8Escaped(c.Pattern);
    if (handle == nullptr) continue;
    // The end of a listing is no failure of a call.
    data.SystemError = 0xDEAD;
    // "file" was a direct lookup and ends at the first call; "f*" reads on until the directory
    // stream runs out. Both must report the end with a system error of 0.
    while (FindNext(handle, data) == eSuccess) {
    }
    EXPECT_EQ(data.SystemError, 0u) << EncodeUtf8Escaped(c.Pattern);
    FindClose(handle);
  }
}

TEST_F(PosixSearchTest, UnlistableFolderIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  MakeFolder("closed");
  // Made while the folder still allows it; after the chmod below nothing could be created inside.
  MakeFile("closed/inside");
  ASSERT_EQ(::chmod(At("closed").c_str(), 0), 0);
  std::uint32_t error = 0;
  EXPECT_TRUE(List(WAt(L"closed/*"), error).empty());
  EXPECT_EQ(error, eAccessDenied);
  TSearchHandle handle = nullptr;
  TFindData data;
  // Searched again without List, which returns the code but not the data that holds SystemError.
  EXPECT_EQ(FindFirst(WAt(L"closed/*"), handle, data), eAccessDenied);
  EXPECT_EQ(data.SystemError, static_cast<std::uint32_t>(EACCES));
  ::chmod(At("closed").c_str(), 0700);
}

TEST_F(PosixSearchTest, UndecodableNamesRoundTrip) {
  MakeFile("\xff.bin");
  MakeFile("caf\xc3\xa9.bin");
  const std::wstring escaped = DecodeUtf8Escaped("\xff.bin");
  // One character for the byte 0xff, which cannot occur in valid UTF-8, and four for ".bin". In
  // the other name the two bytes c3 a9 decode to the single character U+00E9.
  ASSERT_EQ(escaped.size(), 5u);
  EXPECT_GE(escaped[0], 0xDC00);  // a lone surrogate, which no valid UTF-8 decodes to
  EXPECT_LE(escaped[0], 0xDFFF);

  std::uint32_t error = 0;
  const TListing expected = {{escaped, 0}, {L"caf\u00e9.bin", 0}};
  EXPECT_EQ(List(WAt(L"*.bin"), error), expected);
  // The listed name leads back to the same file, literally and through a mask.
  for (const auto& entry : expected) {
    EXPECT_EQ(List(WAt(entry.first), error), (TListing{entry})) << EncodeUtf8Escaped(entry.first);
  }
  // The escaped byte must match itself inside a mask, and so leave the other ".bin" file out.
  EXPECT_EQ(List(WAt(escaped.substr(0, 1) + L"*"), error), (TListing{{escaped, 0}}));
}

TEST_F(PosixSearchTest, FullPathNameResolvesAsText) {
  // The working directory belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  const std::filesystem::path previous = std::filesystem::current_path();
  MakeFolder("cwd");
  std::filesystem::current_path(At("cwd"));
  char buffer[4096];
  // Read back instead of using At("cwd"), because getcwd gives the path with links resolved, and
  // the temporary folder may be reached through one.
  ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
  const std::wstring cwd = DecodeUtf8Escaped(buffer);
  const std::wstring cwdParent = cwd.substr(0, cwd.rfind(L'/'));

  // A ".." removes the step before it and does nothing at the root, so "/../x" is "/x". A trailing
  // "/" is kept only if the text ends in one: "/tmp/x/./" gives "/tmp/x/", but "/tmp/x/." gives
  // "/tmp/x".
  struct TCase {
    std::wstring Path;
    std::wstring Full;
  } cases[] = {
      {L"", L""},
      {L"/", L"/"},
      {L"//", L"/"},
      {L"/..", L"/"},
      {L"/../x", L"/x"},
      {L"/tmp/x/", L"/tmp/x/"},
      {L"/tmp//x", L"/tmp/x"},
      {L"/tmp/./x/../y", L"/tmp/y"},
      {L"/tmp/x/..", L"/tmp"},
      {L"/tmp/x/.", L"/tmp/x"},
      {L"/tmp/x/./", L"/tmp/x/"},
      {L"rel", cwd + L"/rel"},
      {L"rel/", cwd + L"/rel/"},
      {L"a:b", cwd + L"/a:b"},
      {L".", cwd},
      {L"..", cwdParent},
      {L"../sibling", cwdParent + L"/sibling"},
  };
  for (const auto& c : cases) EXPECT_EQ(FullPathName(c.Path), c.Full) << c.Path;
  std::filesystem::current_path(previous);
}

TEST_F(PosixSearchTest, FullPathNameHasNoLengthLimit) {
  std::wstring path;
  for (int i = 0; i < 1000; ++i) path += L"/segment";
  // 1000 steps of 8 characters make 8000, beyond a PATH_MAX of 4096. The ".." keeps the path from
  // being returned unchanged, so it really is taken apart and rebuilt.
  const std::wstring full = FullPathName(path + L"/x/../last");
  // Compared inside EXPECT_TRUE so that a failure prints a length and not two texts of 8000
  // characters.
  EXPECT_TRUE(full == path + L"/last") << "length " << full.size();
}

}  // namespace
}  // namespace hsum::platform
