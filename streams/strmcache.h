// strmcache.h - read-ahead cache streams.
//
// The digest asks its stream for 64 bytes at a time. TReadCacheStream keeps a
// window of its source in a 128 KiB buffer, serves the small reads from it, and
// reads the source again only when the window is used up, so that a file is
// read once, in order, in pieces of 128 KiB. It is read-only. A thread that
// opens many such streams keeps the buffers of those it destroyed for its next
// ones in a TSpareWindows.
#ifndef HSUM_STREAMS_STRMCACHE_H_
#define HSUM_STREAMS_STRMCACHE_H_

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "streams/stream.h"

namespace hsum {

// The size of the reads that the cache stream copies fastest: the digest's
// block, which the digest asserts.
inline constexpr std::int32_t FastReadSize = 64;

// The buffers of a thread's default-sized cache streams: a stream takes one
// here and gives it back when it is destroyed, for the thread's next stream.
// Over a tree of small files, allocating and freeing 128 KiB per file costs
// more than reading the file (the allocator hands such blocks back to the
// system and takes them again, page by page). The buffers are cut from blocks
// of 16 windows, on a large page where the system offers one, and kept until
// the TSpareWindows is destroyed: a thread that hashes many files at once
// holds as many buffers as it had streams at once. Over /usr/include the
// first use of the windows' pages had cost 2,000 page faults, 20 ms of
// processor time on a virtual machine, and handing each buffer back to the
// system had interrupted the other processors every time.
class TSpareWindows {
 public:
  TSpareWindows() = default;
  ~TSpareWindows();
  TSpareWindows(const TSpareWindows&) = delete;
  TSpareWindows& operator=(const TSpareWindows&) = delete;

  // While it stands, the default-sized cache streams that the thread which
  // made it creates take their buffers from spares, and give them back there
  // when they are destroyed, wherever that happens: spares must outlive them.
  class TUse {
   public:
    explicit TUse(TSpareWindows& spares);
    ~TUse();
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;

   private:
    TSpareWindows* const Previous;
  };

  // A buffer of TCachedStream::DefaultCacheSize bytes, given back earlier or
  // cut from a new block. Raises std::bad_alloc when the system has no memory.
  std::uint8_t* Take();
  // Keeps a buffer that Take gave for the next Take.
  void GiveBack(std::uint8_t* buffer);

 private:
  std::vector<void*> Blocks;
  std::vector<std::uint8_t*> Free;
};

// Owns the buffer and the window; owns the wrapped stream only with OwnsSource.
class TCachedStream : public TStream {
 public:
  static constexpr std::int32_t DefaultCacheSize = 0x20000;

  // Takes the source's current position as the window's position. With
  // ownsSource the cache stream destroys the source when it is destroyed.
  TCachedStream(TStream* source, bool ownsSource, std::int32_t cacheSize);
  ~TCachedStream() override;

  // The size of the source, asked at every call.
  std::int64_t Size() override;

  // The source's code of the read that failed. Once a read of the source has
  // failed the stream stays failed: its reads return -1 and its views are
  // empty, so that no later window can pass for the data after the gap.
  std::uint32_t ReadErrorCode() const override { return ReadError; }

  // Puts an empty window at position rounded down to a multiple of AlignSize,
  // with the reader at position. False when the source does not reach the
  // window's start.
  virtual bool SetWindowPosition(std::int64_t position);

  bool OwnsSource;

 protected:
  std::int32_t AlignSize = 0x20000;
  TStream* SourceStream;
  std::int64_t WindowStart = 0;
  std::int64_t WindowEnd = 0;
  // The window's bytes: a buffer of Spares, or, without them, OwnBuffer.
  TSpareWindows* const Spares;
  std::unique_ptr<std::uint8_t[]> OwnBuffer;
  std::uint8_t* CacheBuffer;
  std::int32_t CacheSize;
  std::uint32_t WindowOffset = 0;
  std::int32_t Available = 0;
  std::uint32_t ReadError = 0;
};

// The read-ahead stream: a new one stands at position 0 of its source, with the
// first window already read.
class TReadCacheStream : public TCachedStream {
 public:
  TReadCacheStream(TStream* source, bool ownsSource, std::int32_t cacheSize = DefaultCacheSize);

  std::int32_t Read(void* buffer, std::int32_t count) override;
  // Stores nothing and returns 0.
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  // Inside the window only the reader moves; elsewhere the aligned window
  // around the target is loaded. Reading the position touches nothing.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  // Up to count bytes at the reader, where they stand in the window, and moves
  // the reader past them: a read without a copy. The next window is read when
  // this one is used up, so fewer than count bytes come at a window's end. The
  // bytes stay valid until the stream is next read, moved or destroyed. Empty
  // at the end of the data, and after a read error (ReadErrorCode tells them
  // apart).
  std::span<const std::uint8_t> ReadView(std::int32_t count);

  // Positions the window at position and fills it. False when the source does
  // not reach the window's start or cannot be read.
  virtual bool LoadWindowAt(std::int64_t position);

 private:
  // Reads the window at WindowStart; false when the source cannot be moved
  // there or read, the window then being empty.
  bool FillWindow();
  // Reads the window that starts at the reader once this one is used up.
  // False when there is no byte to read there.
  bool WindowHasData();
};

}  // namespace hsum

#endif  // HSUM_STREAMS_STRMCACHE_H_
