// strmcache_test.cc - what the read-ahead cache stream asks of its source and hands out.
#include "streams/strmcache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "digest/md5block.h"
#include "streams/memstream.h"
#include "tests/failing_stream.h"

namespace hsum {
namespace {

// The window is 131072 bytes, so the 300000-byte sources used in many of the tests fill two
// windows and leave 300000 - 2 * 131072 = 37856 bytes for a third, which is where that number in
// the tables comes from.
constexpr std::int32_t Window = TCachedStream::DefaultCacheSize;

std::vector<std::uint8_t> PatternBytes(std::size_t size) {
  // Not periodic in the window size, so a byte served from the wrong window
  // or offset shows.
  std::vector<std::uint8_t> bytes(size);
  // The seed is fixed, so a size gives the same bytes in each run, and a shorter pattern is the
  // beginning of a longer one.
  std::mt19937 random(12345);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// One entry of the recording stream's log: where the source stood before the read, and what the
// read returned. Defaulted equality lets a test compare a whole log with the expected one, order
// included.
struct TSourceRead {
  std::int64_t At;
  std::int32_t Delivered;
  bool operator==(const TSourceRead&) const = default;
};

// GoogleTest finds this operator when it prints a log that differs from the expected one; without
// it the entries would show as raw bytes.
std::ostream& operator<<(std::ostream& out, const TSourceRead& read) {
  return out << "{at " << read.At << ", " << read.Delivered << " bytes}";
}

// A memory stream that logs what is asked of it, can refuse to seek from a
// given position on, and tells when it is destroyed.
class TRecordingStream : public TMemoryStream {
 public:
  explicit TRecordingStream(std::vector<std::uint8_t> bytes, bool* destroyed = nullptr)
      : TMemoryStream(std::move(bytes)), Destroyed(destroyed) {}
  ~TRecordingStream() override {
    if (Destroyed != nullptr) *Destroyed = true;
  }

  // The position has to be taken before the base class reads, since reading moves it. The calls
  // name TMemoryStream explicitly, so that this query is not counted in Seeks and a test can still
  // tell that the cache stream left its source alone.
  std::int32_t Read(void* buffer, std::int32_t count) override {
    const std::int64_t at = TMemoryStream::Seek(0, soCurrent);
    const std::int32_t delivered = TMemoryStream::Read(buffer, count);
    Reads.push_back({at, delivered});
    return delivered;
  }
  std::int32_t Write(const void* buffer, std::int32_t count) override {
    ++Writes;
    return TMemoryStream::Write(buffer, count);
  }
  // Refused seeks and position queries count as well. Only moves from the beginning are held
  // against SeekFailsFrom; those from the current position or the end go straight to the base
  // class.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    ++Seeks;
    // A failing seek stays put and reports -1, as lseek does.
    if (origin == soBeginning && offset >= SeekFailsFrom) return -1;
    return TMemoryStream::Seek(offset, origin);
  }

  // Called after a test has set up its stream, to drop the first window's read, which the
  // constructor makes, from the log. SeekFailsFrom is a setting, not part of the log, and stays.
  void ClearLog() {
    Reads.clear();
    Seeks = 0;
    Writes = 0;
  }

  std::vector<TSourceRead> Reads;
  int Seeks = 0;
  int Writes = 0;
  std::int64_t SeekFailsFrom = std::numeric_limits<std::int64_t>::max();

 private:
  // Not owned, and null when no one asks. The flag must outlive the stream, because the destructor
  // writes to it.
  bool* Destroyed;
};

// Reads count bytes from the stream in the digest's way: whole blocks, then
// the tail.
std::vector<std::uint8_t> ReadLikeDigest(TStream& stream, std::int64_t count) {
  // The last request is cut to what remains: of 300000 bytes, 4687 blocks of 64 cover 299968 and
  // the final read asks for 32. No read is made beyond count. A short read ends the loop after its
  // bytes have been appended, so a stream that ends early shows as a shorter result.
  std::vector<std::uint8_t> out;
  std::uint8_t block[Md5BlockSize];
  while (count > 0) {
    const auto want = static_cast<std::int32_t>(
        std::min<std::int64_t>(count, static_cast<std::int64_t>(Md5BlockSize)));
    const std::int32_t got = stream.Read(block, want);
    out.insert(out.end(), block, block + got);
    if (got != want) break;
    count -= got;
  }
  return out;
}

struct TSequentialCase {
  std::string Name;
  std::size_t SourceSize;
  // A read after the last byte, as a reader that does not know the size does.
  bool ReadPastEnd;
  // The complete log expected from the source, including the read made by the constructor.
  std::vector<TSourceRead> SourceReads;
};

// GoogleTest prints a parameter through PrintTo when it is defined next to the type. The name
// alone keeps test listings and failure messages readable.
void PrintTo(const TSequentialCase& param, std::ostream* out) { *out << param.Name; }

class SequentialReadTest : public ::testing::TestWithParam<TSequentialCase> {};

TEST_P(SequentialReadTest, ReadsEachSourceByteOnceInWindowSizedPieces) {
  const TSequentialCase& param = GetParam();
  const std::vector<std::uint8_t> bytes = PatternBytes(param.SourceSize);
  // The cache stream owns the source, and this plain pointer is kept only to look into the log. It
  // may be used as long as stream exists; the same holds in the other tests that pass true for
  // ownsSource.
  auto* source = new TRecordingStream(bytes);
  TReadCacheStream stream(source, true);

  EXPECT_EQ(ReadLikeDigest(stream, stream.Size()), bytes);
  // Reading exactly Size() bytes never makes the stream look for another window, so two full
  // windows give two source reads. Only this additional read brings the third entry, {2 * Window,
  // 0}. For the empty source the constructor makes the first {0, 0} and this read the second.
  if (param.ReadPastEnd) {
    std::uint8_t block[64];
    EXPECT_EQ(stream.Read(block, 64), 0);
  }
  EXPECT_EQ(source->Reads, param.SourceReads);
  EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(param.SourceSize));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SequentialReadTest,
    ::testing::Values(
        TSequentialCase{
            "ShortLastWindow", 300000, false, {{0, Window}, {Window, Window}, {2 * Window, 37856}}},
        TSequentialCase{"ExactWindows", 2 * Window, false, {{0, Window}, {Window, Window}}},
        // Every read at the end asks the source again and gets nothing.
        TSequentialCase{"ExactWindowsThenPastEnd",
                        2 * Window,
                        true,
                        {{0, Window}, {Window, Window}, {2 * Window, 0}}},
        TSequentialCase{"Empty", 0, true, {{0, 0}, {0, 0}}}),
    [](const auto& info) { return info.param.Name; });

TEST(ReadCacheStreamTest, RandomReadSizesDeliverTheSourceBytes) {
  // The size is a multiple of neither Window nor 1000: the last window holds 82499 bytes in the
  // first case and 3 in the second, so both end in a short one.
  const std::vector<std::uint8_t> bytes = PatternBytes(1000003);
  std::mt19937 random(7);
  // Mostly small reads, some spanning several windows.
  std::uniform_int_distribution<std::int32_t> small(1, 300);
  std::uniform_int_distribution<std::int32_t> large(1, 3 * Window);
  // With a window of one byte, a read of n bytes needs n windows, which puts the step from one
  // window to the next under the greatest load. The generator runs on from size to size, so each
  // gets a different sequence of counts.
  for (const std::int32_t cacheSize : {Window, 1000, 1}) {
    SCOPED_TRACE("cache size " + std::to_string(cacheSize));
    auto* source = new TRecordingStream(bytes);
    TReadCacheStream stream(source, true, cacheSize);
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buffer(3 * Window);
    std::int32_t got;
    do {
      // About one read in eight is large. At the default size, a read of 3 * Window bytes that
      // starts inside a window touches four of them.
      const std::int32_t count = random() % 8 == 0 ? large(random) : small(random);
      got = stream.Read(buffer.data(), count);
      ASSERT_LE(got, count);
      out.insert(out.end(), buffer.begin(), buffer.begin() + got);
      ASSERT_EQ(stream.Position(), static_cast<std::int64_t>(out.size()));
    } while (got > 0);
    EXPECT_EQ(out, bytes);

    // Each source read starts where the previous one ended.
    std::int64_t next = 0;
    // Since each entry must begin where the delivered bytes so far end, a gap, a repeated window
    // or a step back would fail here even if the bytes handed out were right. The final read that
    // delivers 0 fits too, as it stands at the end.
    for (const TSourceRead& read : source->Reads) {
      EXPECT_EQ(read.At, next);
      EXPECT_LE(read.Delivered, cacheSize);
      next += read.Delivered;
    }
  }
}

TEST(ReadCacheStreamTest, ViewsHandOutTheSourceBytesInPlaceWindowByWindow) {
  const std::vector<std::uint8_t> bytes = PatternBytes(2 * Window + 777);
  std::mt19937 random(11);
  std::uniform_int_distribution<std::int32_t> counts(1, 3 * Window);
  for (const std::int32_t cacheSize : {Window, 1000}) {
    SCOPED_TRACE("cache size " + std::to_string(cacheSize));
    TReadCacheStream stream(new TRecordingStream(bytes), true, cacheSize);
    std::vector<std::uint8_t> out;
    for (;;) {
      const std::int32_t count = counts(random);
      const std::span<const std::uint8_t> view = stream.ReadView(count);
      // An empty view would also come from a failed stream; the comparison with bytes after the
      // loop shows that this one was the end of the data.
      if (view.empty()) break;
      ASSERT_LE(view.size(), static_cast<std::size_t>(std::min(count, cacheSize)));
      // A view never crosses a window's end.
      const auto windowEnd = (out.size() / cacheSize + 1) * cacheSize;
      EXPECT_LE(out.size() + view.size(), windowEnd);
      out.insert(out.end(), view.begin(), view.end());
      ASSERT_EQ(stream.Position(), static_cast<std::int64_t>(out.size()));
    }
    EXPECT_EQ(out, bytes);
    EXPECT_TRUE(stream.ReadView(0).empty());
  }
}

TEST(ReadCacheStreamTest, ReadAcrossWindowEndTakesTheRestFromTheNextWindow) {
  const std::vector<std::uint8_t> bytes = PatternBytes(300000);
  auto* source = new TRecordingStream(bytes);
  TReadCacheStream stream(source, true);
  // The target, 131032, lies in the window already loaded and leaves 40 bytes of it to read.
  ASSERT_EQ(stream.Seek(Window - 40, soBeginning), Window - 40);
  source->ClearLog();

  std::vector<std::uint8_t> out(100);
  EXPECT_EQ(stream.Read(out.data(), 100), 100);
  EXPECT_EQ(out,
            std::vector<std::uint8_t>(bytes.begin() + Window - 40, bytes.begin() + Window + 60));
  // The 60 bytes missing after the first 40 are fetched as one whole window, not as a read of 60,
  // and the first window is not read again.
  EXPECT_EQ(source->Reads, (std::vector<TSourceRead>{{Window, Window}}));
  EXPECT_EQ(stream.Position(), Window + 60);
}

struct TSeekCase {
  std::string Name;
  std::int64_t Offset;
  TSeekOrigin Origin;
  std::int64_t Position;
  std::vector<TSourceRead> SourceReads;
  // Whether the source is asked to seek at all. An empty SourceReads alone would not show a seek
  // that was followed by no read.
  bool TouchesSource;
};

void PrintTo(const TSeekCase& param, std::ostream* out) { *out << param.Name; }

class SeekTest : public ::testing::TestWithParam<TSeekCase> {};

// From position 1000 of 300000 bytes, with the first window loaded.
TEST_P(SeekTest, MovesInsideTheWindowOrLoadsTheAlignedWindowAround) {
  const TSeekCase& param = GetParam();
  const std::vector<std::uint8_t> bytes = PatternBytes(300000);
  auto* source = new TRecordingStream(bytes);
  TReadCacheStream stream(source, true);
  // Reading, rather than seeking, brings the reader to 1000, so the cases relative to the current
  // position have a start that differs from the window's.
  std::vector<std::uint8_t> skipped(1000);
  ASSERT_EQ(stream.Read(skipped.data(), 1000), 1000);
  source->ClearLog();

  EXPECT_EQ(stream.Seek(param.Offset, param.Origin), param.Position);
  EXPECT_EQ(source->Reads, param.SourceReads);
  EXPECT_EQ(source->Seeks > 0, param.TouchesSource);

  // The next read starts at the reported position, and yields nothing
  // outside the data.
  const std::int64_t position = param.Position;
  // Negative positions need their own branch: for -4000 the difference would be 304000 and clamp
  // to 16, although nothing may be delivered there. At 299900 the result is 16, at 300000 and
  // 400000 it is 0.
  const auto available = static_cast<std::int32_t>(
      position < 0 ? 0 : std::clamp<std::int64_t>(300000 - position, 0, 16));
  std::vector<std::uint8_t> out(16);
  ASSERT_EQ(stream.Read(out.data(), 16), available);
  // Keeps the iterator below within bytes for targets outside the data, such as -4000 or 400000;
  // available is 0 there and nothing is compared.
  const std::int64_t from = std::clamp<std::int64_t>(position, 0, 300000);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + available, bytes.begin() + from));
  EXPECT_EQ(stream.Position(), position + available);
}

// The loaded window starts at the target rounded down to a multiple of Window: 200000 falls to
// 131072, 299900 to 262144, 400000 to 393216, and -4000 to -131072, not to 0. LastByteOfWindow and
// WindowEndLoads stand on either side of the boundary: 131071 is still served from memory, while
// 1000 + 130072 = 131072 already needs the next window.
INSTANTIATE_TEST_SUITE_P(
    Targets, SeekTest,
    ::testing::Values(
        TSeekCase{"BackToStart", 0, soBeginning, 0, {}, false},
        TSeekCase{"PositionQuery", 0, soCurrent, 1000, {}, false},
        TSeekCase{"ForwardInWindow", 500, soCurrent, 1500, {}, false},
        TSeekCase{"LastByteOfWindow", Window - 1, soBeginning, Window - 1, {}, false},
        TSeekCase{"WindowEndLoads", Window - 1000, soCurrent, Window, {{Window, Window}}, true},
        TSeekCase{"LaterWindow", 200000, soBeginning, 200000, {{Window, Window}}, true},
        TSeekCase{"FromEnd", -100, soEnd, 299900, {{2 * Window, 37856}}, true},
        TSeekCase{"AtEnd", 0, soEnd, 300000, {{2 * Window, 37856}}, true},
        TSeekCase{"BeyondEnd", 400000, soBeginning, 400000, {{3 * Window, 0}}, true},
        // Before the start the window is empty and every read yields nothing.
        TSeekCase{"BeforeStart", -5000, soCurrent, -4000, {{-Window, 0}}, true}),
    [](const auto& info) { return info.param.Name; });

TEST(ReadCacheStreamTest, RecoversFromANegativePosition) {
  const std::vector<std::uint8_t> bytes = PatternBytes(1000);
  TReadCacheStream stream(new TRecordingStream(bytes), true);
  // A position before the start is reported as it is and reads as empty, but it is not a read
  // error: the stream does not stay failed, and a seek to 0 brings the data back.
  ASSERT_EQ(stream.Seek(-10, soBeginning), -10);
  std::uint8_t out[20];
  EXPECT_EQ(stream.Read(out, 20), 0);
  EXPECT_EQ(stream.Seek(0, soBeginning), 0);
  ASSERT_EQ(stream.Read(out, 20), 20);
  EXPECT_TRUE(std::equal(out, out + 20, bytes.begin()));
}

TEST(ReadCacheStreamTest, StartsAtZeroWhereverTheSourceStands) {
  const std::vector<std::uint8_t> bytes = PatternBytes(300000);
  auto* source = new TRecordingStream(bytes);
  // The source is moved before the cache stream exists; the logged read at 0 shows that the
  // constructor moves it back instead of caching from 5000.
  source->SetPosition(5000);
  TReadCacheStream stream(source, true);

  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(source->Reads, (std::vector<TSourceRead>{{0, Window}}));
  std::vector<std::uint8_t> out(10);
  ASSERT_EQ(stream.Read(out.data(), 10), 10);
  EXPECT_EQ(out, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10));
}

// A thread hands the buffer of a destroyed stream to its next one: that one
// serves its own source's bytes and ends where its source ends, and two
// streams alive at once never share a buffer.
TEST(ReadCacheStreamTest, BufferOfAnEarlierStreamServesOnlyTheNewSource) {
  const std::vector<std::uint8_t> large = PatternBytes(300000);
  const std::vector<std::uint8_t> small(100, 0x5a);
  std::vector<std::uint8_t> out(Window);
  // The order of declaration matters: locals are destroyed in reverse, so the streams give back
  // their buffers before use ends and before spares frees the blocks.
  TSpareWindows spares;
  TSpareWindows::TUse use(spares);
  const std::uint8_t* firstBuffer = nullptr;
  {
    TReadCacheStream first(new TRecordingStream(large), true);
    ASSERT_EQ(first.Read(out.data(), 1000), 1000);
    // After 1000 bytes read, the view points at the window's byte 1000, so 1000 less is the start
    // of the buffer. Later only this address is compared; nothing is read through it.
    firstBuffer = first.ReadView(1).data() - 1000;
  }
  TReadCacheStream second(new TRecordingStream(small), true);
  TReadCacheStream third(new TRecordingStream(large), true);
  // The second stream has the first one's buffer.
  EXPECT_EQ(second.ReadView(1).data(), firstBuffer);
  // The view above moved the reader on by one byte, so it has to go back for the full 100 bytes to
  // be read.
  second.Seek(0, soBeginning);
  // The buffer held a whole window of the first source. Asking for far more than 100 bytes would
  // bring those old bytes out if the new window's end were not kept to.
  EXPECT_EQ(second.Read(out.data(), Window), 100);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 100), small);
  EXPECT_EQ(second.Read(out.data(), Window), 0);
  ASSERT_EQ(third.Read(out.data(), 1000), 1000);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 1000),
            std::vector<std::uint8_t>(large.begin(), large.begin() + 1000));
}

// More streams alive at once than one block of spare windows holds: each has
// a whole window of its own, filled to its last byte, and serves its own
// source's bytes; their buffers go back for the next streams.
TEST(ReadCacheStreamTest, ManyStreamsAtOnceEachHaveAWholeWindow) {
  // With 16 windows to a block, 40 streams need three blocks.
  constexpr std::size_t count = 40;
  TSpareWindows spares;
  TSpareWindows::TUse use(spares);
  std::vector<std::vector<std::uint8_t>> sources;
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<std::uint8_t> bytes(Window + 100);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      // At a given index the 40 sources hold 40 different bytes, because i stays below 256. Two
      // streams writing into one buffer would therefore fail the content check, not just the
      // address check.
      bytes[k] = static_cast<std::uint8_t>(k * 7 + i);
    }
    sources.push_back(std::move(bytes));
  }
  std::vector<const std::uint8_t*> buffers;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::unique_ptr<TReadCacheStream>> streams;
    for (const std::vector<std::uint8_t>& bytes : sources) {
      streams.push_back(std::make_unique<TReadCacheStream>(new TRecordingStream(bytes), true));
    }
    std::vector<const std::uint8_t*> seen;
    for (std::size_t i = 0; i < count; ++i) {
      // The reader is at 0 and the source is longer than a window, so the view is the whole window
      // and its data() is the start of the buffer.
      const std::span<const std::uint8_t> window = streams[i]->ReadView(Window);
      ASSERT_EQ(window.size(), static_cast<std::size_t>(Window)) << "stream " << i;
      EXPECT_TRUE(std::equal(window.begin(), window.end(), sources[i].begin())) << "stream " << i;
      seen.push_back(window.data());
    }
    // Sorting brings equal addresses together for adjacent_find, and lets the two rounds be
    // compared whatever order the buffers were taken in.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a shared buffer";
    // The second round's streams take the first round's buffers again.
    if (round == 1) {
      EXPECT_EQ(seen, buffers);
    }
    buffers = seen;
  }
}

TEST(ReadCacheStreamTest, EmptySource) {
  TReadCacheStream stream(new TRecordingStream({}), true);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.Size(), 0);
  std::uint8_t out[64];
  EXPECT_EQ(stream.Read(out, 64), 0);
  EXPECT_EQ(stream.Position(), 0);
}

TEST(ReadCacheStreamTest, NonPositiveCountsDeliverNothingAndTouchNothing) {
  const std::vector<std::uint8_t> bytes = PatternBytes(1000);
  auto* source = new TRecordingStream(bytes);
  TReadCacheStream stream(source, true);
  // Beyond the data, where any positive count would make the stream fill.
  stream.Seek(5000, soBeginning);
  source->ClearLog();
  std::uint8_t out[1] = {0xAB};
  // The smallest 32-bit value is included because negating it, or subtracting from it, overflows.
  for (const std::int32_t count : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EQ(stream.Read(out, count), 0) << count;
  }
  EXPECT_EQ(out[0], 0xAB);
  EXPECT_EQ(source->Seeks, 0);
  EXPECT_TRUE(source->Reads.empty());
  EXPECT_EQ(stream.Position(), 5000);
}

TEST(ReadCacheStreamTest, WriteStoresNothing) {
  const std::vector<std::uint8_t> bytes = PatternBytes(1000);
  auto* source = new TRecordingStream(bytes);
  TReadCacheStream stream(source, true);
  stream.Seek(10, soBeginning);
  const std::uint8_t data[4] = {1, 2, 3, 4};

  EXPECT_EQ(stream.Write(data, 4), 0);
  EXPECT_EQ(stream.Position(), 10);
  EXPECT_EQ(source->Writes, 0);
  EXPECT_EQ(source->Data(), bytes);
}

TEST(ReadCacheStreamTest, SizeFollowsTheSource) {
  auto* source = new TRecordingStream(PatternBytes(1000));
  TReadCacheStream stream(source, true);
  ASSERT_EQ(stream.Size(), 1000);
  // Moves and extends the source behind the cache stream's back. A size remembered from the first
  // call would still be 1000 instead of 1000 + 24.
  source->Seek(0, soEnd);
  const std::uint8_t more[24] = {};
  source->Write(more, 24);
  EXPECT_EQ(stream.Size(), 1024);
}

TEST(ReadCacheStreamTest, DestroysTheSourceOnlyWhenItOwnsIt) {
  const std::vector<std::uint8_t> bytes = PatternBytes(1000);
  for (const bool owns : {true, false}) {
    SCOPED_TRACE(owns ? "owning" : "not owning");
    bool destroyed = false;
    auto* source = new TRecordingStream(bytes, &destroyed);
    // Created and destroyed in one statement, so that the flag can be checked right after. When
    // the stream owns the source, the pointer is dead from here on and only destroyed may be
    // looked at.
    delete new TReadCacheStream(source, owns);
    EXPECT_EQ(destroyed, owns);
    if (!owns) {
      source->SetPosition(0);
      std::uint8_t first = 0;
      EXPECT_EQ(source->Read(&first, 1), 1);
      EXPECT_EQ(first, bytes[0]);
      delete source;
    }
  }
}

// A source whose read count is wrong: an error code, or more than was asked.
class TMisreportingStream : public TMemoryStream {
 public:
  TMisreportingStream(std::vector<std::uint8_t> bytes, std::int32_t reported)
      : TMemoryStream(std::move(bytes)), Reported(reported) {}
  // The bytes really are copied into the buffer; only the returned count is false.
  std::int32_t Read(void* buffer, std::int32_t count) override {
    TMemoryStream::Read(buffer, count);
    return Reported;
  }

 private:
  std::int32_t Reported;
};

TEST(ReadCacheStreamTest, TrustsNoMoreThanTheBufferHolds) {
  const std::vector<std::uint8_t> bytes = PatternBytes(1000);
  const std::int32_t cacheSize = 100;
  struct TCase {
    std::int32_t Reported;
    std::int32_t Delivered;
  };
  // A report of -1 must give no bytes. A report of 1100 for a buffer of 100 must count as 100: the
  // 150 bytes then come as 100 from the first window and 50 from the second, where believing the
  // report would read on past the buffer.
  for (const TCase& c : {TCase{-1, 0}, TCase{cacheSize + 1000, 150}}) {
    SCOPED_TRACE("source reports " + std::to_string(c.Reported));
    TReadCacheStream stream(new TMisreportingStream(bytes, c.Reported), true, cacheSize);
    std::vector<std::uint8_t> out(150);
    ASSERT_EQ(stream.Read(out.data(), 150), c.Delivered);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.Delivered, bytes.begin()));
    EXPECT_EQ(stream.Position(), c.Delivered);
  }
}

struct TFailingSeekCase {
  std::string Name;
  std::int64_t SeekFailsFrom;
  std::int64_t ReadFrom;
  std::int32_t Count;
  std::int32_t Delivered;
};

void PrintTo(const TFailingSeekCase& param, std::ostream* out) { *out << param.Name; }

class FailingSeekTest : public ::testing::TestWithParam<TFailingSeekCase> {};

// A refused seek, unlike a failed read of the source, ends the data early: the read returns the
// bytes it had, or 0, and not -1.
TEST_P(FailingSeekTest, ReadEndsWithTheBytesItHas) {
  const TFailingSeekCase& param = GetParam();
  const std::vector<std::uint8_t> bytes = PatternBytes(300000);
  auto* source = new TRecordingStream(bytes);
  // Must be set before the cache stream is made, because its constructor already moves the source
  // to load the first window; the FirstWindow case depends on that.
  source->SeekFailsFrom = param.SeekFailsFrom;
  TReadCacheStream stream(source, true);
  stream.Seek(param.ReadFrom, soBeginning);

  std::vector<std::uint8_t> out(static_cast<std::size_t>(param.Count));
  ASSERT_EQ(stream.Read(out.data(), param.Count), param.Delivered);
  EXPECT_TRUE(
      std::equal(out.begin(), out.begin() + param.Delivered, bytes.begin() + param.ReadFrom));
}

// In NextWindow the reader stands 50 bytes before the window's end, so 50 of the 200 bytes arrive
// before the move to 131072 is refused. In SeekIntoFailingWindow the target 200000 needs the
// window at 131072, which is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailingSeekTest,
    ::testing::Values(TFailingSeekCase{"NextWindow", Window, Window - 50, 200, 50},
                      TFailingSeekCase{"SeekIntoFailingWindow", Window, 200000, 10, 0},
                      TFailingSeekCase{"FirstWindow", 0, 0, 10, 0}),
    [](const auto& info) { return info.param.Name; });

// A read of the source that fails is never the end of the data: the window
// before it is served, then every read fails, also after a seek back, so that
// no later window passes for the data after the gap.
TEST(ReadCacheStreamTest, AFailedSourceReadFailsTheStreamForGood) {
  const std::vector<std::uint8_t> pattern = PatternBytes(300000);
  const std::string bytes(pattern.begin(), pattern.end());
  for (const std::int64_t failAt : {0, 1, Window - 1, Window, Window + 3, 2 * Window + 100}) {
    SCOPED_TRACE(failAt);
    // The windows before the one that holds the failing byte come whole.
    const std::int64_t served = failAt / Window * Window;
    auto* source = new testing_support::TFailingStream(bytes, failAt);
    TReadCacheStream stream(source, true);
    std::string read;
    char block[64];
    std::int32_t delivered = 0;
    while ((delivered = stream.Read(block, sizeof block)) == 64) read.append(block, 64);
    EXPECT_EQ(delivered, -1);
    EXPECT_EQ(static_cast<std::int64_t>(read.size()), served);
    EXPECT_EQ(read, bytes.substr(0, read.size()));
    EXPECT_EQ(stream.ReadErrorCode(), testing_support::FailingReadCode);
    // Taken after the first failure and compared at the end: the later reads, the view and the
    // seek back must answer from the remembered failure without making the source fail again.
    const int failedReads = source->FailedReads;
    EXPECT_EQ(stream.Read(block, sizeof block), -1);
    EXPECT_TRUE(stream.ReadView(64).empty());
    stream.Seek(0, soBeginning);
    EXPECT_EQ(stream.Read(block, 1), -1);
    EXPECT_EQ(source->FailedReads, failedReads);

    // Views need a fresh source and stream, since the first stream stays failed.
    auto* viewed = new testing_support::TFailingStream(bytes, failAt);
    TReadCacheStream viewer(viewed, true);
    std::int64_t total = 0;
    for (std::span<const std::uint8_t> view = viewer.ReadView(Window); !view.empty();
         view = viewer.ReadView(Window)) {
      total += static_cast<std::int64_t>(view.size());
    }
    EXPECT_EQ(total, served);
    // The loop ends on an empty view just as it would at the end of the data, so the error code is
    // what marks this as a failure.
    EXPECT_EQ(viewer.ReadErrorCode(), testing_support::FailingReadCode);
  }
}

}  // namespace
}  // namespace hsum
