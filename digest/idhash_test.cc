// idhash_test.cc - tests of the MD4 and MD5 digests and of their stream entry points.
#include "digest/idhash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "digest/md5block.h"
#include "streams/memstream.h"
#include "tests/failing_stream.h"

namespace hsum {
namespace {

using TBytes = std::vector<std::uint8_t>;
using TBlock = std::array<std::uint8_t, Md5BlockSize>;

TBytes RandomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  TBytes bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(generator));
  return bytes;
}

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (const wchar_t ch : text) narrow.push_back(static_cast<char>(ch));
  return narrow;
}

std::string NarrowLowered(const std::wstring& hex) {
  std::string lower = Narrow(hex);
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lower;
}

// The MD5 digest of bytes in lower-case hexadecimal, as md5sum prints it.
std::string Md5Hex(const TBytes& bytes) {
  TIdHashMessageDigest5 md5;
  TMemoryStream stream(bytes);
  return NarrowLowered(md5.DigestStreamHex(stream));
}

// Records each block that reaches the compression, then compresses it.
class TBlockRecordingMd5 : public TIdHashMessageDigest5 {
 public:
  void TransformBlock() override {
    Blocks.push_back(BlockBuffer);
    TIdHashMessageDigest5::TransformBlock();
  }

  std::vector<TBlock> Blocks;
};

// Claims a size larger than the bytes it holds, like a file that was cut
// short while it was read: Read delivers only the bytes held.
class TShortStream : public TStream {
 public:
  TShortStream(TBytes bytes, std::int64_t claimedSize)
      : Bytes(std::move(bytes)), ClaimedSize(claimedSize) {}

  std::int64_t Size() override { return ClaimedSize; }

  std::int32_t Read(void* buffer, std::int32_t count) override {
    const std::int64_t held = static_cast<std::int64_t>(Bytes.size());
    const auto delivered =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(held - Cursor, 0, count));
    std::copy_n(Bytes.begin() + Cursor, delivered, static_cast<std::uint8_t*>(buffer));
    Cursor += delivered;
    return delivered;
  }

  std::int32_t Write(const void*, std::int32_t) override { return 0; }

  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    if (origin == soBeginning) Cursor = offset;
    if (origin == soCurrent) Cursor += offset;
    if (origin == soEnd) Cursor = ClaimedSize + offset;
    return Cursor;
  }

 private:
  TBytes Bytes;
  std::int64_t ClaimedSize;
  std::int64_t Cursor = 0;
};

struct TTextCase {
  const char* Text;
  const char* Hex;
};

TEST(TIdHashMessageDigest5Test, MatchesTheRfc1321TestSuite) {
  const TTextCase cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  TIdHashMessageDigest5 md5;
  for (const auto& c : cases) {
    EXPECT_EQ(md5.DigestTextHex(Widen(c.Text)), Widen(c.Hex)) << "text: \"" << c.Text << "\"";
  }
}

TEST(TIdHashMessageDigest4Test, MatchesTheRfc1320TestSuite) {
  const TTextCase cases[] = {
      {"", "31D6CFE0D16AE931B73C59D7E0C089C0"},
      {"a", "BDE52CB31DE33E46245E05FBDBD6FB24"},
      {"abc", "A448017AAF21D8525FC10AE87AA6729D"},
      {"message digest", "D9130A8164549FE818874806E1C7014B"},
      {"abcdefghijklmnopqrstuvwxyz", "D79E1C308AA5BBCDEEA8ED63DF412DA9"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "043F8582F241DB351CE627E153E7F0E4"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "E33B4DDC9C38F2199C3E7B164FCC0536"},
  };
  TIdHashMessageDigest4 md4;
  for (const auto& c : cases) {
    EXPECT_EQ(md4.DigestTextHex(Widen(c.Text)), Widen(c.Hex)) << "text: \"" << c.Text << "\"";
  }
}

// Hashes random data of every length from 0 to 300 bytes and a few larger
// ones with coreutils' md5sum, which shares no code with ours. All files go to
// one md5sum run.
TEST(TIdHashMessageDigest5Test, AgreesWithMd5sumOnRandomData) {
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 300; ++size) sizes.push_back(size);
  for (const std::size_t size : {1000, 4095, 4096, 65536 + 57, 100000, 1 << 20}) {
    sizes.push_back(size);
  }

  std::random_device seedSource;
  const std::uint32_t seed = seedSource();
  const auto directory =
      std::filesystem::temp_directory_path() / ("hsum_idhash_test_" + std::to_string(seed));
  std::filesystem::create_directories(directory);
  std::map<std::string, TBytes> files;
  std::string command = "md5sum";
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string name = "data" + std::to_string(sizes[i]);
    TBytes bytes = RandomBytes(sizes[i], seed + static_cast<std::uint32_t>(i));
    std::ofstream out(directory / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    files[name] = std::move(bytes);
    command += " '" + (directory / name).string() + "'";
  }
  command += " 2>/dev/null";

  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
  }
  std::filesystem::remove_all(directory);
  if (output.empty()) GTEST_SKIP() << "md5sum is not available";

  std::istringstream lines(output);
  std::string expected;
  std::string path;
  std::size_t compared = 0;
  while (lines >> expected >> path) {
    const std::string name = std::filesystem::path(path).filename().string();
    ASSERT_TRUE(files.count(name)) << "unexpected md5sum line for " << path;
    EXPECT_EQ(Md5Hex(files[name]), expected) << name << ", seed " << seed;
    ++compared;
  }
  EXPECT_EQ(compared, sizes.size());
}

struct TBlockCase {
  std::size_t Size;
  std::size_t Calls;
  // Where the padding's first byte lands: the block and the index in it.
  std::size_t MarkerBlock;
  std::size_t MarkerIndex;
};

TEST(TIdHashMessageDigest5Test, CompressesTheMessageThenThePaddingAndTheBitLength) {
  const TBlockCase cases[] = {
      {0, 1, 0, 0},  {1, 1, 0, 1},    {55, 1, 0, 55},  {56, 2, 0, 56}, {63, 2, 0, 63},
      {64, 2, 1, 0}, {119, 2, 1, 55}, {120, 3, 1, 56}, {128, 3, 2, 0}, {200, 4, 3, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.Size));
    const TBytes message = RandomBytes(c.Size, static_cast<std::uint32_t>(c.Size));
    TBlockRecordingMd5 md5;
    TMemoryStream stream(message);
    const TDigest digest = md5.DigestStream(stream);

    ASSERT_EQ(md5.Blocks.size(), c.Calls);
    TBytes joined;
    for (const auto& block : md5.Blocks) joined.insert(joined.end(), block.begin(), block.end());
    // The message, unchanged, then 0x80, zeros, and the length in bits as a
    // 64-bit little-endian number in the last 8 bytes.
    EXPECT_TRUE(std::equal(message.begin(), message.end(), joined.begin()));
    EXPECT_EQ(md5.Blocks[c.MarkerBlock][c.MarkerIndex], 0x80);
    const std::size_t marker = Md5BlockSize * c.MarkerBlock + c.MarkerIndex;
    const std::size_t lengthAt = joined.size() - 8;
    EXPECT_TRUE(std::all_of(joined.begin() + static_cast<std::ptrdiff_t>(marker) + 1,
                            joined.begin() + static_cast<std::ptrdiff_t>(lengthAt),
                            [](std::uint8_t b) { return b == 0; }));
    std::uint64_t bitLength = 0;
    for (int i = 7; i >= 0; --i) bitLength = bitLength << 8 | joined[lengthAt + i];
    EXPECT_EQ(bitLength, 8 * c.Size);

    // Recording changes nothing in the result.
    EXPECT_EQ(NarrowLowered(md5.DigestToHex(digest)), Md5Hex(message));
  }
}

TEST(TIdHashTest, DigestStreamHashesFromThePositionToTheEnd) {
  const TBytes bytes = RandomBytes(5000, 1);
  TMemoryStream stream(bytes);
  stream.SetPosition(1000);
  TIdHashMessageDigest5 md5;
  const TDigest digest = md5.DigestStream(stream);
  EXPECT_EQ(stream.Position(), 5000);
  EXPECT_EQ(NarrowLowered(md5.DigestToHex(digest)),
            Md5Hex(TBytes(bytes.begin() + 1000, bytes.end())));
}

struct TRangeCase {
  std::size_t StreamSize;
  std::int64_t Start;
  std::int64_t Count;
  // The bytes expected in the digest and the position expected after it.
  std::size_t First;
  std::size_t Last;
  std::int64_t PositionAfter;
};

TEST(TIdHashTest, DigestStreamRangeHashesTheBytesAvailableInTheRange) {
  const TRangeCase cases[] = {
      {50, 10, 100, 10, 50, 50},           // a count beyond the end is cut to it
      {1000, 0, 20, 0, 20, 20},            // a count inside the stream stops there
      {1000, 130, 200, 130, 330, 330},     // a range that starts and ends mid-block
      {1000, 1000, -1, 1000, 1000, 1000},  // nothing left at the end
      {100, 150, 10, 100, 100, 150},       // a start past the end hashes nothing
      {300, 64, 0, 64, 64, 64},            // an empty range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.StreamSize) + ", start " + std::to_string(c.Start) +
                 ", count " + std::to_string(c.Count));
    const TBytes bytes = RandomBytes(c.StreamSize, 7);
    TMemoryStream stream(bytes);
    stream.SetPosition(3);  // to be replaced by the start
    TIdHashMessageDigest5 md5;
    const TDigest digest = md5.DigestStreamRange(stream, c.Start, c.Count);
    EXPECT_EQ(stream.Position(), c.PositionAfter);
    EXPECT_EQ(NarrowLowered(md5.DigestToHex(digest)),
              Md5Hex(TBytes(bytes.begin() + static_cast<std::ptrdiff_t>(c.First),
                            bytes.begin() + static_cast<std::ptrdiff_t>(c.Last))));
  }
}

TEST(TIdHashTest, DigestStreamRangeWithoutAStartKeepsThePosition) {
  const TBytes bytes = RandomBytes(300, 3);
  TMemoryStream stream(bytes);
  stream.SetPosition(100);
  TIdHashMessageDigest5 md5;
  const TDigest digest = md5.DigestStreamRange(stream, -1, 70);
  EXPECT_EQ(stream.Position(), 170);
  EXPECT_EQ(NarrowLowered(md5.DigestToHex(digest)),
            Md5Hex(TBytes(bytes.begin() + 100, bytes.begin() + 170)));
}

TEST(TIdHashTest, OneObjectGivesTheSameDigestsAsFreshOnes) {
  const TBytes first = RandomBytes(130, 11);
  const TBytes second = RandomBytes(40, 12);
  TIdHashMessageDigest5 reused;
  TMemoryStream firstStream(first);
  TMemoryStream secondStream(second);
  const TDigest firstDigest = reused.DigestStream(firstStream);
  const TDigest secondDigest = reused.DigestStream(secondStream);

  TIdHashMessageDigest5 freshFirst;
  TIdHashMessageDigest5 freshSecond;
  TMemoryStream firstAgain(first);
  TMemoryStream secondAgain(second);
  EXPECT_EQ(firstDigest, freshFirst.DigestStream(firstAgain));
  EXPECT_EQ(secondDigest, freshSecond.DigestStream(secondAgain));
  EXPECT_NE(firstDigest, secondDigest);
}

struct TShortCase {
  const char* Where;
  std::size_t Held;
  std::int64_t Claimed;
};

TEST(TIdHashTest, AStreamThatEndsBeforeItsSizeRaisesReadError) {
  const TShortCase cases[] = {
      {"in the full blocks", 100, 200},
      {"at a block boundary", 128, 129 + 64},
      {"in the last partial block", 100, 120},
      {"with no full block", 30, 60},
      {"empty", 0, 1},
  };
  TIdHashMessageDigest5 md5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Where);
    TShortStream stream(RandomBytes(c.Held, 5), c.Claimed);
    EXPECT_THROW(md5.DigestStream(stream), EReadError);
    // The failure leaves nothing behind in the object.
    EXPECT_EQ(md5.DigestTextHex(L"abc"), L"900150983CD24FB0D6963F7D28E17F72");
  }
}

// Data of unknown length ends where a read delivers fewer bytes than asked;
// a read that fails is no such end, wherever it comes.
TEST(TIdHashTest, AFailedReadIsAReadErrorAndNotTheEndOfTheData) {
  const std::string bytes(1000, 'x');
  TIdHashMessageDigest5 md5;
  for (const std::int64_t failAt : {0, 63, 64, 500, 999}) {
    SCOPED_TRACE(failAt);
    testing_support::TFailingStream toEnd(bytes, failAt);
    EXPECT_THROW(md5.DigestToEnd(toEnd), EReadError);
    EXPECT_EQ(toEnd.FailedReads, 1);
    testing_support::TFailingStream sized(bytes, failAt);
    EXPECT_THROW(md5.DigestStream(sized), EReadError);
  }
  // The same stream read to its end before the failing byte is hashed.
  testing_support::TFailingStream whole(bytes, 1000);
  TMemoryStream copy(TBytes(bytes.begin(), bytes.end()));
  copy.SetPosition(0);
  EXPECT_EQ(md5.DigestToEnd(whole), md5.DigestToEnd(copy));
}

TEST(TIdHashTest, DigestTextTurnsCharactersOutsideUsAsciiIntoQuestionMarks) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"caf\u00e9", L"caf?"},
      {L"\u20ac1", L"?1"},
      {L"\x7f\x80\xff", L"\x7f??"},
      // One byte per code unit: a character beyond U+FFFF is two UTF-16 units.
      {L"\U0001F600x", sizeof(wchar_t) == 2 ? L"??x" : L"?x"},
  };
  TIdHashMessageDigest5 md5;
  for (const auto& [text, ascii] : cases) {
    EXPECT_EQ(md5.DigestTextHex(text), md5.DigestTextHex(ascii)) << Narrow(ascii);
  }
  EXPECT_NE(md5.DigestTextHex(L"caf\u00e9"), md5.DigestTextHex(L"cafe"));
}

struct THexCase {
  TBytes Bytes;
  int Count;
  int Start;
  const wchar_t* Hex;
};

TEST(BytesToHexTest, WritesTheChosenBytesAsUpperCaseDigits) {
  const TBytes some = {0x00, 0x0F, 0xA5, 0xFF, 0x10};
  const THexCase cases[] = {
      {some, -1, 0, L"000FA5FF10"},  // a negative count takes all
      {some, 5, 0, L"000FA5FF10"},
      {some, 2, 0, L"000F"},
      {some, 2, 2, L"A5FF"},
      {some, 10, 3, L"FF10"},  // fewer follow the start than asked
      {some, -5, 4, L"10"},
      {some, 0, 0, L""},
      {some, 3, 5, L""},   // the start is at the end
      {some, -1, 9, L""},  // and past it
      {{}, -1, 0, L""},
      {{}, 4, 0, L""},
      {{0xAB}, 1, 0, L"AB"},
      {{0x9C, 0xE1}, -1, 1, L"E1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BytesToHex(c.Bytes, c.Count, c.Start), c.Hex)
        << "count " << c.Count << ", start " << c.Start;
  }
}

TEST(LowerHexTest, WritesEveryByteAsTwoLowerCaseDigits) {
  const std::pair<TBytes, std::wstring> cases[] = {
      {{}, L""},
      {{0xAB}, L"ab"},
      {{0x00, 0x0F, 0xA5, 0xFF, 0x10}, L"000fa5ff10"},
  };
  for (const auto& [bytes, hex] : cases) EXPECT_EQ(LowerHex(bytes), hex) << Narrow(hex);
  // A digest as md5sum prints it (RFC 1321: MD5 of "abc").
  EXPECT_EQ(LowerHex(TIdHashMessageDigest5().DigestText(L"abc")),
            L"900150983cd24fb0d6963f7d28e17f72");
}

TEST(BytesToHexTest, DefaultsToEveryByte) {
  TBytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::wstring hex = BytesToHex(all);
  ASSERT_EQ(hex.size(), 512u);
  EXPECT_EQ(hex.substr(0, 8), L"00010203");
  EXPECT_EQ(hex.substr(2 * 0x9E, 4), L"9E9F");
  EXPECT_EQ(hex.substr(508), L"FEFF");
}

}  // namespace
}  // namespace hsum
