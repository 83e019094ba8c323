// checklist_test.cc - tests of the sum-list reader on lists that md5sum and
// hsum's own writer produce, and on a table of odd lines and encodings.
#include "lists/checklist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lists/sumlist.h"
#include "platform/platform.h"
#include "run/filestream.h"
#include "streams/memstream.h"
#include "tests/failing_stream.h"
#include "tests/fake_console.h"
#include "tests/test_files.h"

namespace hsum {
namespace {

namespace fs = std::filesystem;
using testing_support::NativePath;
using testing_support::WriteFile;

// Messages of RFC 1321's test suite and their MD5 sums.
const auto& KnownSums = testing_support::Rfc1321Suite;
// The suite's second sum, 0cc175b9c0f1b6a831c399e269772661 in lower case. The tests below also
// spell it out as literals and in upper case, so a different sum here needs those changed too.
const std::string A = KnownSums[1].second;

// Cuts each wide character to one char, so it suits the ASCII of report lines and hex digits but
// would garble other text.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The stream is gone when this returns, so the tests rely on the list holding its texts itself.
TCheckList Parse(const std::string& bytes, std::int32_t chunkBytes = ListChunkBytes) {
  TMemoryStream stream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  return ReadCheckList(stream, chunkBytes);
}

// The list in line order: "<n> <name>" (hsum lists "<n> [<folder>]<name>") for
// an entry, the report line for a problem.
std::vector<std::string> Rows(const TCheckList& list) {
  // Entries and problems are kept in two lists, so each row carries its line number until they are
  // merged.
  std::vector<std::pair<std::int64_t, std::string>> rows;
  for (const TCheckEntry& entry : list.Entries) {
    std::string row = std::to_string(entry.LineNumber) + " ";
    // A negative Folder means that the entry has no folder line, and must not be used as an index.
    if (entry.Folder >= 0)
      row += "[" + std::string(list.Texts.View(list.Folders[entry.Folder])) + "]";
    rows.emplace_back(entry.LineNumber, row + std::string(list.Texts.View(entry.Name)));
  }
  // No number is put in front, as the problem's text names its line already.
  for (const TListProblem& problem : list.Problems)
    rows.emplace_back(problem.LineNumber, Narrow(ProblemText(problem)));
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> texts;
  for (const auto& row : rows) texts.push_back(row.second);
  return texts;
}

// One list and the rows it must give. Bytes is a std::string so that a case can hold NUL bytes,
// and empty Rows stand for a list with neither entries nor problems.
struct TListCase {
  const char* What;
  std::string Bytes;
  std::vector<std::string> Rows;
};

// Reads each list whole and in tiny chunks, which must not change the result.
void ExpectRows(const TListCase& c, TListFormat format) {
  // Chunks of 1 part a CR from its LF and the bytes of a UTF-8 character, chunks of 2 can part a
  // surrogate pair, and the odd sizes can cut a UTF-16 unit in half.
  for (const std::int32_t chunkBytes : {ListChunkBytes, 1, 2, 3, 7}) {
    const TCheckList list = Parse(c.Bytes, chunkBytes);
    EXPECT_EQ(Rows(list), c.Rows) << c.What << ", chunks of " << chunkBytes;
    EXPECT_EQ(list.Format, format) << c.What;
    // Problems do not count here: a list that has nothing but bad lines still ends as lsNoEntries.
    EXPECT_EQ(list.Status, list.Entries.empty() ? lsNoEntries : lsEntries) << c.What;
  }
}

// Builds the report line that Rows gives for a problem. Lines count from 1, and blank and comment
// lines are counted as well.
std::string Problem(int line, const std::string& what) {
  return "List line " + std::to_string(line) + ": " + what;
}

TEST(CheckListTest, ReadsMd5sumLinesAsCoreutilsDescribesThem) {
  const std::string a = A + "  a\n";
  const std::string upper = "0CC175B9C0F1B6A831C399E269772661";
  const TListCase cases[] = {
      {"text and binary mode", A + "  a b\n" + A + " *c\n", {"1 a b", "2 c"}},
      {"either case", upper + "  a\n", {"1 a"}},
      {"name kept as it is", A + "  *x \\y  \n", {"1 *x \\y  "}},
      {"tag", "MD5 (a) = " + A + "\nMD5 (x) = y) = " + upper + "\n", {"1 a", "2 x) = y"}},
      {"escapes", "\\" + A + "  a\\\\b\\nc\\r\n\\MD5 (d\\\\) = " + A, {"1 a\\b\nc\r", "2 d\\"}},
      {"comments, blanks, leading blanks", "# c\n\n \t\n  " + a + "\t# c\n", {"4 a"}},
      {"CR LF, and only one CR dropped", A + "  a\r\n" + A + "  b\r\r\n", {"1 a", "2 b\r"}},
      {"single blank throughout", A + " a\n" + A + "  b\n" + A + " *c\n", {"1 a", "2  b", "3 *c"}},
      {"two then one",
       a + A + " b\n",
       {"1 a", Problem(2, "one blank before the file name, unlike the list")}},
      {"only a valid line decides",
       A + " \n" + A + " b\n" + A + "  c\n",
       {Problem(1, "no file name"), "2 b", "3  c"}},
      {"a tag line does not decide", "MD5 (t) = " + A + "\n" + A + " b\n", {"1 t", "2 b"}},
      {"wrong hex lengths",
       A.substr(1) + "  a\n" + A + "0  a\nabc\n" + "MD5 (a) = " + A.substr(2) + "\n",
       {Problem(1, "MD5 sum is not 32 hex digits"), Problem(2, "MD5 sum is not 32 hex digits"),
        Problem(3, "MD5 sum is not 32 hex digits"), Problem(4, "MD5 sum is not 32 hex digits")}},
      {"missing separators",
       A + "\n" + A + "-a\nMD5 (a) " + A + "\n",
       {Problem(1, "no blank after the MD5 sum"), Problem(2, "no blank after the MD5 sum"),
        Problem(3, "no \") = \" after the file name")}},
      // md5sum -c takes a tab for the blank, and OpenSSL's tag lines.
      {"a tab separates as a blank", A + "\ta\n" + A + "\t b\n", {"1 a", "2  b"}},
      {"a tab before the mode character", a + A + "\t*b\n", {"1 a", "2 b"}},
      {"OpenSSL's tags",
       "MD5(a)= " + A + "\nMD5 (b)=\t" + upper + "\nMD5(c) = " + A + "\n",
       {"1 a", "2 b", "3 c"}},
      {"bad escapes",
       "\\" + A + "  a\\q\n\\" + A + "  a\\\n" + "\\" + a,
       {Problem(1, "bad escape in the file name"), Problem(2, "bad escape in the file name"),
        "3 a"}},
      {"other lines",
       "SHA1 (a) = " + A + "\nhello\n" + A + "  \nMD5 () = " + A + "\n",
       {Problem(1, "checksum type is not MD5"), Problem(2, "not an MD5 sum line"),
        Problem(3, "no file name"), Problem(4, "no file name")}},
      {"no last LF", a + A + "  b", {"1 a", "2 b"}},
      {"nothing", "", {}},
      {"only comments and empty lines", "#\n\n\r\n", {}},
  };
  // Lists that are empty or all comments are expected as lfMd5sum too, since that is the format of
  // whatever lacks an hsum header.
  for (const TListCase& c : cases) ExpectRows(c, lfMd5sum);
}

// Writes the byte-order mark and then each unit as it is, so unpaired surrogates can be written
// too. U+20AC becomes AC 20 in little-endian order and 20 AC in big-endian order.
std::string Utf16(const std::u16string& text, bool littleEndian) {
  std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    // Building the pair from two chars keeps a zero byte, such as the high half of an ASCII
    // letter, which a C string would end at.
    bytes += littleEndian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

TEST(DigestMatchesTest, ComparesTheBytesOfHexDigitsOfEitherCase) {
  const TCheckList list = Parse(A + "  a\n");
  // Stops the test here if the line was not read, because the next line takes a reference to the
  // first entry.
  ASSERT_EQ(list.Entries.size(), 1u);
  const TListDigest& digest = list.Entries[0].Digest;
  std::wstring upper(A.begin(), A.end());
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  // The cases with a "g", a "G" or a blank are 32 characters long, so the length cannot be what
  // rejects them. U+0130 has the low byte 0x30, the digit 0, and would match if the character were
  // cut to a byte before it is compared.
  const struct {
    std::wstring Hex;
    bool Matches;
  } cases[] = {
      {std::wstring(A.begin(), A.end()), true},
      {upper, true},
      {L"0CC175b9c0f1b6a831c399e269772661", true},
      {L"0cc175b9c0f1b6a831c399e269772662", false},  // another digest
      {L"0cc175b9c0f1b6a831c399e26977266", false},   // one digit short
      {L"0cc175b9c0f1b6a831c399e2697726610", false},
      {L"0cc175b9c0f1b6a831c399e26977266g", false},
      {L"G0cc175b9c0f1b6a831c399e26977266", false},
      {L"\u0130"
       L"cc175b9c0f1b6a831c399e269772661",
       false},  // a digit's low byte
      {L"0cc175b9c0f1b6a831c399e2697726 1", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(DigestMatches(digest, c.Hex), c.Matches) << Narrow(c.Hex);
  // Neither is a byte whose low bits make a digit.
  for (const std::string& hex : {std::string(31, '0') + "\xB0", "\xC1" + std::string(31, 'a')}) {
    // 0xB0 and 0xC1 without their top bit are "0" and "A". Both sums are 32 bytes long, so the
    // lines must fail on the byte itself.
    EXPECT_TRUE(Parse(hex + "  a\n").Entries.empty());
  }
}

TEST(CheckListTest, DecodesByteOrderMarksAndUtf16) {
  const std::u16string a16(A.begin(), A.end());
  // Names come back as UTF-8 whatever the list's encoding. The pair D83D DE00 must become the one
  // character F0 9F 98 80, not two of three bytes each, while an unpaired surrogate or a last odd
  // byte becomes U+FFFD, EF BF BD.
  const TListCase cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBF" + A + "  \xC3\xBC\n", {"1 \xC3\xBC"}},
      {"UTF-16 LE",
       Utf16(a16 + u"  \u00fc\u20ac\r\n" + a16 + u"  b", true),
       {"1 \xC3\xBC\xE2\x82\xAC", "2 b"}},
      {"UTF-16 BE, a pair", Utf16(a16 + u"  \U0001F600\n", false), {"1 \xF0\x9F\x98\x80"}},
      // The last line ends in a surrogate pair, with and without a line end.
      {"UTF-16 LE, a pair ends the list",
       Utf16(a16 + u"  a\r\n" + a16 + u"  x\U0001F600", true),
       {"1 a", "2 x\xF0\x9F\x98\x80"}},
      {"UTF-16 LE, a pair ends the last line",
       Utf16(a16 + u"  a\r\n" + a16 + u"  x\U0001F600\r\n", true),
       {"1 a", "2 x\xF0\x9F\x98\x80"}},
      {"UTF-16 BE, a pair ends the list",
       Utf16(a16 + u"  a\n" + a16 + u"  x\U0001F600", false),
       {"1 a", "2 x\xF0\x9F\x98\x80"}},
      {"UTF-16 BE, a pair ends the last line",
       Utf16(a16 + u"  a\n" + a16 + u"  x\U0001F600\n", false),
       {"1 a", "2 x\xF0\x9F\x98\x80"}},
      {"UTF-16, unpaired surrogates",
       Utf16(a16 + u"  \xDC00x\xD800y\n" + a16 + u"  \xD800", true),
       {"1 \xEF\xBF\xBDx\xEF\xBF\xBDy", "2 \xEF\xBF\xBD"}},
      {"UTF-16, a byte left over", Utf16(a16 + u"  a", true) + "b", {"1 a\xEF\xBF\xBD"}},
  };
  for (const TListCase& c : cases) {
    ExpectRows(c, lfMd5sum);
    // The mark of each of these encodings sets Utf8Names, which tells the names apart from those
    // in the platform's own encoding.
    EXPECT_TRUE(Parse(c.Bytes).Utf8Names) << c.What;
  }
}

TEST(CheckListTest, NulInTheFirstFourKiBIsNotText) {
  const std::string a = A + "  a\n";
  // The "#" and the LF make up the two bytes taken off, so the filler is one comment line that
  // fills the scanned range exactly.
  const std::string filler = "#" + std::string(TextScanBytes - 2, '.') + "\n";  // 4 KiB
  // The filler without its "#" puts the NUL on the last byte scanned. The UTF-16 case holds a NUL
  // character, not just the zero halves of ASCII letters, and the last case is UTF-16 without a
  // mark, which is not taken for text. Lengths are given where a literal holds a NUL, as it would
  // end there otherwise.
  for (const std::string& bytes :
       {a + '\0', filler.substr(1) + '\0', std::string("\xEF\xBB\xBF\0", 4) + a,
        Utf16(std::u16string(u"a\0", 2), true), std::string("a\0b\0", 4)}) {
    for (const std::int32_t chunkBytes : {ListChunkBytes, 1, 5}) {
      const TCheckList list = Parse(bytes, chunkBytes);
      EXPECT_EQ(list.Status, lsNotText) << bytes.size();
      // Even the good line before the NUL in the first case must leave no entry behind.
      EXPECT_TRUE(list.Entries.empty() && list.Problems.empty() && list.ProblemCount == 0);
    }
  }
  // After the first 4 KiB a NUL spoils only its line.
  ExpectRows({"NUL after 4 KiB",
              filler + a + std::string("b\0\n", 3) + a,
              {"2 a", Problem(3, "NUL byte in the line"), "4 a"}},
             lfMd5sum);
}

// A list whose read fails is not a shorter list: its status says so, and the
// lines read since the last batch are never handed over to be checked. The
// failure may come at the first read (the byte-order mark), in the head that
// decides the format, at a chunk's end or in the middle of a line.
TEST(CheckListTest, AFailedReadIsNotTheEndOfTheList) {
  std::string bytes;
  // Where each line ends, its line end included.
  std::vector<std::int64_t> lineEnds;
  // One full batch and 1000 lines more, so that a late failure finds one batch handed over and
  // another one begun.
  const std::int64_t lines = static_cast<std::int64_t>(ListBatchEntries) + 1000;
  for (std::int64_t i = 0; i < lines; ++i) {
    bytes += A + "  file" + std::to_string(i) + "\n";
    lineEnds.push_back(static_cast<std::int64_t>(bytes.size()));
  }
  const std::int64_t batchEnd = lineEnds[ListBatchEntries - 1];
  const std::int64_t failures[] = {0,
                                   2,
                                   3,
                                   100,
                                   ListChunkBytes,
                                   131075,
                                   batchEnd - 1,
                                   static_cast<std::int64_t>(bytes.size()) - 1};
  std::int64_t lastHandedOver = 0;
  for (const std::int64_t failAt : failures) {
    SCOPED_TRACE(failAt);
    testing_support::TFailingStream stream(bytes, failAt);
    TCheckList list;
    std::int64_t handedOver = 0;
    std::int64_t lastLine = 0;
    // Taking back() relies on a batch never being handed over empty.
    ReadCheckListInto(list, stream, ListChunkBytes, [&](TCheckList& batch) {
      handedOver += static_cast<std::int64_t>(batch.Entries.size());
      lastLine = batch.Entries.back().LineNumber;
      return true;
    });
    EXPECT_EQ(list.Status, lsReadFailed);
    EXPECT_EQ(list.ReadErrorCode, testing_support::FailingReadCode);
    lastHandedOver = handedOver;
    // Only lines read whole before the failure are handed over.
    if (failAt < batchEnd) {
      // A batch is handed over once ListBatchEntries lines are complete, so an earlier failure
      // must leave the callback uncalled.
      EXPECT_EQ(handedOver, 0);
    }
    if (handedOver > 0) {
      // lastLine counts from 1 and lineEnds from 0. Without a batch lastLine is still 0 and the
      // index would wrap round, hence the condition above.
      EXPECT_LE(lineEnds[static_cast<std::size_t>(lastLine - 1)], failAt);
    }
  }
  // A failure in the last line comes after a batch has been handed over.
  EXPECT_GE(lastHandedOver, static_cast<std::int64_t>(ListBatchEntries));
  // Read whole, the same list is all entries.
  testing_support::TFailingStream whole(bytes, static_cast<std::int64_t>(bytes.size()));
  // A failure set at the list's size lies behind its last byte and must not be met.
  const TCheckList list = ReadCheckList(whole);
  EXPECT_EQ(list.Status, lsEntries);
  EXPECT_EQ(list.EntryCount, lines);
}

TEST(CheckListTest, OverLongLinesAreSkippedAndCounted) {
  // The 34 bytes are the 32 digits of the sum and the two characters after it.
  const std::string longest(MaxListLineBytes - 34, 'n');  // with the sum: MaxListLineBytes
  const std::string line = A + "  " + longest;
  // The second line is one byte over the limit with its CR, which must not be counted.
  ExpectRows(
      {"longest line, also with CR", line + "\n" + line + "\r\n", {"1 " + longest, "2 " + longest}},
      lfMd5sum);
  // Reading has to resume right after the LF of the skipped line, with the line count intact, and
  // the second long line must be reported although no LF ends it.
  ExpectRows({"one byte longer",
              line + "x\n" + A + "  a\n" + line + "xy",
              {Problem(1, "line longer than 32 KiB, skipped"), "2 a",
               Problem(3, "line longer than 32 KiB, skipped")}},
             lfMd5sum);
}

TEST(CheckListTest, KeepsTheFirstTwentyProblemsAndCountsAll) {
  std::string bytes;
  for (int i = 0; i < 25; ++i) bytes += "junk\n";
  const TCheckList list = Parse(bytes + A + "  a\n");
  ASSERT_EQ(list.Problems.size(), MaxKeptProblems);
  EXPECT_EQ(list.ProblemCount, 25);
  EXPECT_EQ(Narrow(ProblemText(list.Problems.back())), Problem(20, "not an MD5 sum line"));
  EXPECT_EQ(list.Status, lsEntries);
}

// hsum's own lists, with the delimiter of the platform.
std::string HsumList(const std::vector<std::string>& lines) {
  std::string bytes = "Hulmer HSUM R1\r\n\r\nFilename" + std::string(38, ' ') + " MD5 sum\r\n" +
                      std::string(79, '-') + "\r\n";
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string FileLine(const std::string& field, const std::string& hex = A) {
  // Pads by bytes: "a.txt" gets 41 blanks. The min keeps the subtraction from wrapping round for a
  // field of more than 46 bytes, which gets no padding.
  return field + std::string(46 - std::min<std::size_t>(field.size(), 46), ' ') + " " + hex;
}

TEST(CheckListTest, ReadsHsumLinesAndTheirProblems) {
  const std::string d(1, static_cast<char>(platform::PathDelimiter));
  const std::string folder = "[" + d + "d" + d + "]";
  const std::string wide = "\xC3\xBC" + std::string(45, 'w');  // 46 characters, 47 bytes
  const TListCase cases[] = {
      {"folders and files",
       {HsumList({folder, FileLine("a.txt"), FileLine(" b  "), "[" + d + "]", FileLine("[c]"),
                  folder, FileLine(wide), ""})},
       {"6 [" + d + "d" + d + "]a.txt", "7 [" + d + "d" + d + "] b", "9 [" + d + "][c]",
        "11 [" + d + "d" + d + "]" + wide}},
      {"bad lines",
       {HsumList({FileLine("a"), folder, "[" + d + "d]", FileLine("b"), folder, "a " + A,
                  FileLine("c", "0CC175B9C0F1B6A831C399E269772661"), FileLine("c", A + "0"),
                  FileLine(""), "\x01"})},
       {Problem(5, "no folder line before the file line"),
        Problem(7, "folder does not end with a delimiter"),
        Problem(8, "no folder line before the file line"),
        Problem(10, "neither a folder line nor a file line"),
        Problem(11, "MD5 sum is not 32 lower-case hex digits"),
        Problem(12, "neither a folder line nor a file line"), Problem(13, "no file name"),
        Problem(14, "neither a folder line nor a file line")}},
  };
  for (const TListCase& c : cases) ExpectRows(c, lfHsum);
  // The folder line that comes back is added again, not looked up: two different folders give
  // three.
  EXPECT_EQ(Parse(cases[0].Bytes).Folders.size(), 3u);
  // A file whose name begins with the title text is a file like any other,
  // and the header of a list joined on by cat is passed over.
  const std::string titled = "Hulmer HSUM R2026 notes.txt";
  ExpectRows({"a name that begins with the title, then a joined list",
              {HsumList({folder, FileLine(titled)}) + HsumList({folder, FileLine("x")})},
              {"6 [" + d + "d" + d + "]" + titled, "12 [" + d + "d" + d + "]x"}},
             lfHsum);
  EXPECT_FALSE(Parse(cases[0].Bytes).Utf8Names);
  // A header that is not quite hsum's makes an md5sum list of it.
  EXPECT_EQ(Parse(HsumList({}).substr(0, 60)).Format, lfMd5sum);
  // An altered title does no harm, as the header is recognised by its other three lines.
  EXPECT_EQ(Parse(" " + HsumList({})).Format, lfHsum);
  EXPECT_EQ(Parse(HsumList({}).substr(1)).Format, lfHsum);
}

// Gives each test a folder of its own with a random number in its name, so that runs side by side
// do not share list.txt, and removes it afterwards.
class CheckListFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    Folder =
        fs::path(testing::TempDir()) / ("hsum-check-" + std::to_string(std::random_device()()));
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }

  TCheckList ReadList() {
    const std::unique_ptr<TFileStream> stream = OpenSharedRead((Folder / "list.txt").wstring());
    EXPECT_NE(stream, nullptr);
    return ReadCheckList(*stream);
  }

  fs::path Folder;
};

TEST_F(CheckListFilesTest, ReadsBackTheNamesAndSumsThatMd5sumWrote) {
  if constexpr (platform::IsWindows) GTEST_SKIP() << "md5sum and these names are POSIX's";
  // Names that look like parts of a list line: a mode character, a tag's end, a comment, a
  // byte-order mark. The LF and the backslash make md5sum escape the name, and the bytes FF FE are
  // not valid UTF-8.
  const std::string names[] = {"plain.txt", "ends in blank ", " lead",    "*star",
                               "new\nline", "back\\slash",    "cr\rname", "\xff\xfe odd",
                               "x) = y",    "#hash"};
  std::map<std::string, std::string> expected;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    // The sums are reused from the start when there are more names than messages.
    const auto& [message, sum] = KnownSums[i % std::size(KnownSums)];
    WriteFile(Folder / "files" / names[i], message);
    expected[names[i]] = sum;
  }
  for (const char* options : {"", "--binary", "--tag"}) {
    // The "--" keeps names from being read as options. The list goes to the parent folder, so the
    // "*" does not pick it up, and each round overwrites it.
    const std::string command =
        "cd '" + (Folder / "files").string() + "' && md5sum " + options + " -- * > ../list.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const TCheckList list = ReadList();
    std::map<std::string, std::string> read;
    for (const TCheckEntry& entry : list.Entries) {
      const std::string name(list.Texts.View(entry.Name));
      read[name] = Narrow(ListDigestHex(entry.Digest));
      EXPECT_TRUE(DigestMatches(entry.Digest, std::wstring(read[name].begin(), read[name].end())));
      // Turns the name into wide text and back, which must give the same bytes even where they are
      // not UTF-8.
      EXPECT_EQ(platform::ListFileBytes(list.Text(entry.Name)), name);
    }
    // Comparing the maps finds missing, surplus and wrong entries at once, whatever order the
    // shell listed the files in.
    EXPECT_EQ(read, expected) << options;
    EXPECT_EQ(list.ProblemCount, 0) << options;
  }
}

TEST_F(CheckListFilesTest, ReadsBackTheFoldersNamesAndSumsOfHsumsOwnList) {
  TRecordingConsole console;
  TSumList sums(console, ofHsum, (Folder / "list.txt").wstring(), 32);
  ASSERT_TRUE(sums.Start());
  // Longer than the 46 of the name column, so the writer cuts it to 43 characters and "...".
  const std::wstring longName(50, L'n');
  const struct {
    std::wstring Path;
    std::wstring Name;  // as the list gives it back
  } files[] = {
      {L"/d/a.txt", L"a.txt"},
      {L"/d/ends in blank ", L"ends in blank"},
      {L"/d/" + longName, std::wstring(43, L'n') + L"..."},
      {L"/d/tab\there", L"tab?here"},
      {L"/d/sub/\u00fcn\u00ef.txt", L"\u00fcn\u00ef.txt"},
      {L"/d/x.txt", L"x.txt"},
  };
  for (std::size_t i = 0; i < std::size(files); ++i) {
    const std::string& sum = KnownSums[i].second;
    sums.Add(NativePath(files[i].Path), std::wstring(sum.begin(), sum.end()));
  }

  // The writer is still in scope, so its lines must be in the file already and the file must open
  // beside it.
  const TCheckList list = ReadList();
  EXPECT_EQ(list.Format, lfHsum);
  EXPECT_EQ(list.ProblemCount, 0);
  // The list goes back to /d/ after /d/sub/, which writes that folder's line a second time.
  ASSERT_EQ(list.Folders.size(), 3u);
  const std::wstring folders[] = {NativePath(L"/d/"), NativePath(L"/d/sub/"), NativePath(L"/d/")};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(list.Text(list.Folders[i]), folders[i]);
  ASSERT_EQ(list.Entries.size(), std::size(files));
  for (std::size_t i = 0; i < std::size(files); ++i) {
    const TCheckEntry& entry = list.Entries[i];
    EXPECT_EQ(list.Text(entry.Name), files[i].Name);
    EXPECT_EQ(Narrow(ListDigestHex(entry.Digest)), KnownSums[i].second);
    // The first four files share folder 0; file 4 is in folder 1 and file 5 in folder 2.
    EXPECT_EQ(entry.Folder, i < 4 ? 0 : static_cast<std::int32_t>(i) - 3);
  }
}

}  // namespace
}  // namespace hsum
