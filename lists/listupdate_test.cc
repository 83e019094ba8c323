// listupdate_test.cc - tests of the update's pairing of list lines with
// files, of the reader's batches of hsum lists and of the lines a rewrite
// would lose, and of the digest that tells whether a list changed.
#include "lists/listupdate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lists/hsumlines.h"
#include "lists/sumlist.h"
#include "streams/memstream.h"
#include "tests/test_files.h"

namespace hsum {
namespace {

using testing_support::NativePath;

const std::wstring Hex = L"0cc175b9c0f1b6a831c399e269772661";

TMemoryStream StreamOf(const std::string& bytes) {
  return TMemoryStream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Every file, the list too, a regular file of the same time: none changed
// after the list was written.
bool Unchanged(const std::wstring&, platform::TFileTimes& times) {
  times = {0, 0, true, 1};
  return true;
}

// The files of paths that an update of list keeps no line for, by path.
std::vector<std::wstring> FilesToHash(TListUpdate& update, const TPathStore& paths) {
  std::vector<std::wstring> hashed;
  for (const std::uint32_t index : update.FilesToHash()) hashed.push_back(paths.Path(index));
  return hashed;
}

TEST(BytesHash, SameBytesInAnyPiecesAreEqualAndOneByteMoreOrOtherIsNot) {
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7 % 251);
  TBytesHash whole, pieces, changed, longer;
  whole.Add(bytes);
  for (std::size_t at = 0; at < bytes.size(); at += 999) pieces.Add(bytes.substr(at, 999));
  std::string other = bytes;
  other[150000] ^= 1;
  changed.Add(other);
  longer.Add(bytes + "x");
  EXPECT_TRUE(whole == pieces);
  EXPECT_EQ(whole.Length(), bytes.size());
  EXPECT_FALSE(whole == changed);
  EXPECT_FALSE(whole == longer);
}

// An md5sum list's names lead where a check opens them from the list's
// folder ("." parts need no folder to be there; a ".." goes through the file
// system, lists/listnames_test.cc); a file that two lines name is read again.
TEST(ListUpdate, Md5sumLinesNameThePathsTheirNamesLeadTo) {
  const std::wstring list = NativePath(L"/l/sums.md5");
  TPathStore paths;
  for (const wchar_t* path :
       {L"/l/a.txt", L"/l/sub/b.txt", L"/other/c.txt", L"/l/d.txt", L"/l/e.txt"}) {
    paths.AddPath(NativePath(path));
  }
  const std::string hex(Hex.begin(), Hex.end());
  const std::wstring other = NativePath(L"/other/c.txt");
  const std::string lines = hex + "  ./a.txt\n" + hex + "  sub/./b.txt\n" + hex + "  " +
                            std::string(other.begin(), other.end()) + "\n" + hex + "  d.txt\n" +
                            hex + "  gone.txt\n" + hex + "  ./d.txt\n";
  TMemoryStream stream = StreamOf(lines);
  TListUpdate update(list, paths, TExcludes(), Unchanged);
  ASSERT_EQ(update.Read(stream), urRead);
  EXPECT_EQ(update.Format(), ofMd5sum);
  EXPECT_EQ(FilesToHash(update, paths),
            (std::vector<std::wstring>{NativePath(L"/l/d.txt"), NativePath(L"/l/e.txt")}));
  EXPECT_EQ(update.Kept(), 3);
  EXPECT_EQ(update.Dropped(), 3);
}

// A file is read again when either of its times is later than the list's,
// lies in the future, or it is no longer a regular file; its line counts as
// re-read, not dropped, and the others stay. The times that the search
// found a regular file with stand for its status call.
TEST(ListUpdate, FilesChangedAfterTheListAreReadAgain) {
  const std::wstring list = NativePath(L"/l/sums.md5");
  const std::int64_t listTime = 1000;
  const std::int64_t future = platform::TimeNow() + (std::int64_t{1} << 40);
  // Found: the later time that the search found the file with, which takes
  // the place of a status call (of a regular file only), or -1.
  struct TCase {
    const wchar_t* Name;
    platform::TFileTimes Times;
    bool There;
    bool ReadAgain;
    std::int64_t Found = -1;
    TFoundKind Kind = fkRegular;
  };
  const TCase cases[] = {
      {L"older.txt", {999, 999, true, 1}, true, false},
      {L"same.txt", {1000, 1000, true, 1}, true, false},
      {L"edited.txt", {1001, 999, true, 1}, true, true},
      {L"restored.txt", {10, 1001, true, 1}, true, true},
      {L"future.txt", {future, future, true, 1}, true, true},
      {L"fifo.txt", {10, 10, false, 0}, true, true},
      {L"unseen.txt", {}, false, true},
      {L"found-older.txt", {}, false, false, 999},
      {L"found-later.txt", {}, false, true, 1001},
      {L"found-future.txt", {}, false, true, future},
      {L"found-device.txt", {}, false, true, 10, fkSpecial},
  };
  TPathStore paths;
  std::string lines;
  const std::string hex(Hex.begin(), Hex.end());
  for (const TCase& c : cases) {
    paths.Add(NativePath(L"/l/"), c.Name, 0, -1, c.Kind, c.Found);
    const std::wstring name = c.Name;
    lines += hex + "  " + std::string(name.begin(), name.end()) + "\n";
  }
  const auto lookTimes = [&](const std::wstring& path, platform::TFileTimes& times) {
    if (path == list) {
      times = {listTime, listTime, true, 1};
      return true;
    }
    for (const TCase& c : cases) {
      if (path == NativePath(L"/l/") + c.Name && c.There) {
        times = c.Times;
        return true;
      }
    }
    return false;
  };
  TMemoryStream stream = StreamOf(lines);
  TListUpdate update(list, paths, TExcludes(), lookTimes);
  ASSERT_EQ(update.Read(stream), urRead);
  std::vector<std::wstring> expected;
  for (const TCase& c : cases) {
    if (c.ReadAgain) expected.push_back(NativePath(L"/l/") + c.Name);
  }
  EXPECT_EQ(FilesToHash(update, paths), expected);
  EXPECT_EQ(update.Kept(), 3);
  EXPECT_EQ(update.ReRead(), 8);
  EXPECT_EQ(update.Dropped(), 0);
  EXPECT_EQ(update.Added(), 0);
}

// Lines that come in no order of the files' still pair with them all, in
// both formats: the files' keys are looked up in a table of any size.
TEST(ListUpdate, ManyLinesInAnyOrderPairWithTheirFiles) {
  constexpr int Count = 5000;
  const std::string hex(Hex.begin(), Hex.end());
  for (const bool hsum : {false, true}) {
    SCOPED_TRACE(hsum ? "hsum" : "md5sum");
    TPathStore paths;
    for (int i = 0; i < Count; ++i) {
      paths.AddPath(NativePath(L"/l/d" + std::to_wstring(i % 13) + L"/f" + std::to_wstring(i)));
    }
    TListLineWriter writer(hsum ? ofHsum : ofMd5sum, NativePath(L"/l/sums.txt"), HsumNameWidth);
    std::string lines;
    writer.AppendHeader(lines);
    // Every seventh file first, then the rest from the end.
    for (int i = 0; i < Count; i += 7) writer.AppendFile(paths.Path(i), Hex, lines);
    for (int i = Count - 1; i >= 0; --i) {
      if (i % 7 != 0) writer.AppendFile(paths.Path(i), Hex, lines);
    }
    TMemoryStream stream = StreamOf(lines);
    TListUpdate update(NativePath(L"/l/sums.txt"), paths, TExcludes(), Unchanged);
    ASSERT_EQ(update.Read(stream), urRead);
    EXPECT_EQ(update.Kept(), Count);
    EXPECT_TRUE(update.FilesToHash().empty());
    EXPECT_EQ(update.Dropped(), 0);
  }
}

// An hsum list's name field may stand for more than one name: such files are
// read again, and so is a file that two lines name.
TEST(ListUpdate, HsumFieldsThatCannotTellFilesApartAreReadAgain) {
  const std::wstring list = NativePath(L"/l/sums.txt");
  const std::wstring folder = NativePath(L"/l/d/");
  const std::vector<std::wstring> names = {
      L"kept.txt",
      L"a name of more than forty-six characters, cut to fit.txt",
      std::wstring(L"tab\there.txt"),
      L"ends in a blank ",
      L"twice.txt",
      L"other.txt"};
  TPathStore paths;
  for (const std::wstring& name : names) paths.AddPath(folder + name);
  TListLineWriter writer(ofHsum, list, HsumNameWidth);
  std::string text;
  writer.AppendHeader(text);
  for (const std::wstring& name : names) {
    if (name != L"other.txt") writer.AppendFile(folder + name, Hex, text);
  }
  writer.AppendFile(folder + L"twice.txt", Hex, text);
  for (const bool inBatches : {false, true}) {
    SCOPED_TRACE(inBatches);
    TMemoryStream stream = StreamOf(text);
    TListUpdate update(list, paths, TExcludes(), Unchanged);
    ASSERT_EQ(update.Read(stream), urRead);
    EXPECT_EQ(update.Format(), ofHsum);
    EXPECT_EQ(FilesToHash(update, paths),
              (std::vector<std::wstring>{folder + names[1], folder + names[2], folder + names[3],
                                         folder + names[4], folder + names[5]}));
    EXPECT_EQ(update.Kept(), 1);
    EXPECT_EQ(update.Dropped(), 5);
  }
}

// With HsumBatches an hsum list comes in batches like an md5sum list, each
// line with the text of its own folder line.
TEST(ListUpdate, HsumListInBatchesKeepsEachLinesFolder) {
  TListLineWriter writer(ofHsum, NativePath(L"/l/sums.txt"), HsumNameWidth);
  std::string text;
  writer.AppendHeader(text);
  // Each file's folder line text and name.
  std::set<std::pair<std::string, std::string>> expected;
  for (int folder = 0; folder < 7; ++folder) {
    const std::wstring folderPath = NativePath(L"/f" + std::to_wstring(folder) + L"/");
    for (int file = 0; file < 3000; ++file) {
      const std::wstring name = L"n" + std::to_wstring(file);
      writer.AppendFile(folderPath + name, Hex, text);
      expected.emplace(std::string(folderPath.begin(), folderPath.end()),
                       std::string(name.begin(), name.end()));
    }
  }
  for (const bool hsumBatches : {false, true}) {
    TMemoryStream stream = StreamOf(text);
    TCheckList list;
    list.HsumBatches = hsumBatches;
    int batches = 0;
    std::set<std::pair<std::string, std::string>> seen;
    const auto take = [&](TCheckList& batch) {
      ++batches;
      for (const TCheckEntry& entry : batch.Entries) {
        seen.emplace(batch.Texts.View(batch.Folders[static_cast<std::size_t>(entry.Folder)]),
                     batch.Texts.View(entry.Name));
      }
      return true;
    };
    ReadCheckListInto(list, stream, 4096, take);
    EXPECT_EQ(list.EntryCount, 21000);
    if (!hsumBatches) {
      EXPECT_EQ(batches, 0);
      EXPECT_EQ(list.Entries.size(), 21000u);
      continue;
    }
    EXPECT_EQ(batches, 3);
    EXPECT_TRUE(list.Entries.empty());
    EXPECT_EQ(seen, expected);
  }
}

// Lines that the reader passes over would be lost in a rewrite: for a list
// to be written again they are problems.
TEST(ListUpdate, LinesThatARewriteWouldLoseAreProblems) {
  const std::string hex(Hex.begin(), Hex.end());
  std::string hsum;
  TListLineWriter(ofHsum, NativePath(L"/l/sums.txt"), HsumNameWidth).AppendHeader(hsum);
  const std::wstring folder = NativePath(L"/l/");
  const std::string folderLine = "[" + std::string(folder.begin(), folder.end()) + "]\r\n";
  const std::string fileLine = "a.txt" + std::string(41, ' ') + " " + hex + "\r\n";
  struct TCase {
    std::string Text;
    std::wstring What;  // the problem of the list's last line
  };
  const TCase cases[] = {
      {hex + "  a\n# a note\n", L"comment line"},
      {hex + "  a\n   \n", L"empty line"},
      {hsum + folderLine + fileLine + "\r\n", L"empty line"},
      {hsum + folderLine + fileLine + hsum, L"header of another list"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Text);
    for (const bool toRewrite : {false, true}) {
      TMemoryStream stream = StreamOf(test.Text);
      TCheckList list;
      list.LinesToRewrite = toRewrite;
      ReadCheckListInto(list, stream, ListChunkBytes, {});
      EXPECT_EQ(list.EntryCount, 1);
      if (!toRewrite) {
        EXPECT_EQ(list.ProblemCount, 0);
        continue;
      }
      ASSERT_GE(list.ProblemCount, 1);
      EXPECT_EQ(list.Problems.back().What, test.What);
    }
  }
}

}  // namespace
}  // namespace hsum
