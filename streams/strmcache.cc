// strmcache.cc - the read-ahead cache stream that serves the digest's small reads.
#include "streams/strmcache.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace hsum {

namespace {

// The spare buffers in use on this thread; none while no TSpareWindows::TUse
// stands. A plain pointer: an object with a destructor here would be
// destroyed at the thread's exit, which the MinGW runtime does after it has
// freed the thread's storage.
thread_local TSpareWindows* CurrentSpares = nullptr;

}  // namespace

TSpareWindows::~TSpareWindows() {
  for (void* block : Blocks) platform::FreeBuffers(block);
}

std::uint8_t* TSpareWindows::Take() {
  if (Free.empty()) {
    constexpr auto window = static_cast<std::size_t>(TCachedStream::DefaultCacheSize);
    constexpr std::size_t windows = platform::BufferBlockBytes / window;
    static_assert(windows > 0);
    Free.reserve((Blocks.size() + 1) * windows);
    Blocks.reserve(Blocks.size() + 1);
    auto* block = static_cast<std::uint8_t*>(platform::AllocateBuffers());
    if (block == nullptr) throw std::bad_alloc();
    Blocks.push_back(block);
    for (std::size_t i = windows; i-- > 0;) Free.push_back(block + i * window);
  }
  std::uint8_t* buffer = Free.back();
  Free.pop_back();
  return buffer;
}

void TSpareWindows::GiveBack(std::uint8_t* buffer) { Free.push_back(buffer); }

TSpareWindows::TUse::TUse(TSpareWindows& spares) : Previous(CurrentSpares) {
  CurrentSpares = &spares;
}

TSpareWindows::TUse::~TUse() { CurrentSpares = Previous; }

TCachedStream::TCachedStream(TStream* source, bool ownsSource, std::int32_t cacheSize)
    : OwnsSource(ownsSource),
      SourceStream(source),
      Spares(cacheSize == DefaultCacheSize ? CurrentSpares : nullptr),
      // Every byte is written by a fill before it is read, so the buffer is
      // not cleared. A negative size gets an empty buffer instead of a throw.
      OwnBuffer(Spares != nullptr
                    ? nullptr
                    : std::make_unique_for_overwrite<std::uint8_t[]>(std::max(cacheSize, 0))),
      CacheBuffer(Spares != nullptr ? Spares->Take() : OwnBuffer.get()),
      CacheSize(std::max<std::int32_t>(cacheSize, 0)) {
  // Virtual dispatch is not active yet, so this is our own version even for a
  // subclass that overrides it, which is what a half-built object needs.
  SetWindowPosition(SourceStream->Position());
}

TCachedStream::~TCachedStream() {
  if (Spares != nullptr) Spares->GiveBack(CacheBuffer);
  if (OwnsSource) {
    // Cleared first so that nothing reached from the source's destructor can
    // find a stream that is being destroyed.
    TStream* source = SourceStream;
    SourceStream = nullptr;
    delete source;
  }
}

std::int64_t TCachedStream::Size() { return SourceStream->Size(); }

bool TCachedStream::SetWindowPosition(std::int64_t position) {
  // Rounding toward minus infinity keeps WindowOffset below AlignSize for a
  // negative position too, so WindowStart + WindowOffset is still the
  // position and the offset can never point outside the buffer's range.
  std::int64_t offset = position % AlignSize;
  if (offset < 0) offset += AlignSize;
  WindowOffset = static_cast<std::uint32_t>(offset);
  WindowStart = position - offset;
  WindowEnd = WindowStart;
  return SourceStream->Seek(WindowStart, soBeginning) == WindowStart;
}

TReadCacheStream::TReadCacheStream(TStream* source, bool ownsSource, std::int32_t cacheSize)
    : TCachedStream(source, ownsSource, cacheSize) {
  LoadWindowAt(0);
}

bool TReadCacheStream::LoadWindowAt(std::int64_t position) {
  bool ok = SetWindowPosition(position);
  Available = 0;
  const std::uint32_t skip = WindowOffset;
  WindowOffset = 0;
  if (ok) ok = FillWindow();
  if (ok) {
    // The reader stands inside the aligned window; beyond the data this makes
    // Available negative, which sends the next read to a fill at the reader.
    WindowOffset = skip;
    Available -= static_cast<std::int32_t>(skip);
  }
  return ok;
}

bool TReadCacheStream::FillWindow() {
  WindowEnd = WindowStart;
  WindowOffset = 0;
  Available = 0;
  if (ReadError != 0) return false;
  const bool ok = SourceStream->Seek(WindowStart, soBeginning) == WindowStart;
  // The read happens even after a failed seek; the caller decides from ok
  // whether to use it.
  const std::int32_t delivered = SourceStream->Read(CacheBuffer, CacheSize);
  if (delivered < 0) {
    ReadError = SourceStream->ReadErrorCode();
    return false;
  }
  // A source reporting more than asked must not move the window past the
  // bytes actually in the buffer.
  Available = std::min(delivered, CacheSize);
  WindowEnd = WindowStart + Available;
  return ok;
}

std::int32_t TReadCacheStream::Read(void* buffer, std::int32_t count) {
  // Without this a negative count would pass the window check below and
  // reach memcpy as a huge size.
  if (count <= 0) [[unlikely]]
    return 0;
  auto* dest = static_cast<std::uint8_t*>(buffer);
  std::int32_t total = 0;
  for (;;) {
    std::int32_t chunk = count;
    if (count > Available) [[unlikely]] {
      // Bytes copied before a failed read are not handed out: the data has a
      // gap after them, and the caller must not take the rest for its end.
      if (!WindowHasData()) return ReadError != 0 ? -1 : total;
      if (Available < count) chunk = Available;
    }
    const std::uint8_t* source = CacheBuffer + WindowOffset;
    if (chunk == FastReadSize) {
      // A copy of a size known here compiles to a few register moves. The
      // library call for a size known only at run time cost the digest's
      // loop 1.5 %, and 5 % with the progress check after every block.
      std::memcpy(dest, source, FastReadSize);
    } else {
      std::memcpy(dest, source, static_cast<std::size_t>(chunk));
    }
    Available -= chunk;
    WindowOffset += static_cast<std::uint32_t>(chunk);
    total += chunk;
    if (chunk == count) return total;
    count -= chunk;
    dest += chunk;
  }
}

bool TReadCacheStream::WindowHasData() {
  if (Available <= 0) {
    // The reader may stand beyond WindowEnd after a seek past the data; the
    // next window starts where the reader is.
    WindowStart += WindowOffset;
    if (!FillWindow()) return false;
  }
  return Available > 0;
}

std::span<const std::uint8_t> TReadCacheStream::ReadView(std::int32_t count) {
  if (count <= 0 || !WindowHasData()) return {};
  const std::int32_t chunk = std::min(count, Available);
  const std::uint8_t* source = CacheBuffer + WindowOffset;
  Available -= chunk;
  WindowOffset += static_cast<std::uint32_t>(chunk);
  return {source, static_cast<std::size_t>(chunk)};
}

std::int32_t TReadCacheStream::Write(const void* /*buffer*/, std::int32_t /*count*/) { return 0; }

std::int64_t TReadCacheStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (origin == soCurrent && offset == 0) return WindowStart + WindowOffset;
  std::int64_t base = 0;
  switch (origin) {
    case soBeginning:
      break;
    case soCurrent:
      base = WindowStart + WindowOffset;
      break;
    case soEnd:
      base = SourceStream->Size();
      break;
  }
  // Added as unsigned so that an absurd offset wraps instead of being
  // undefined; the result is then just another position beyond the data.
  const auto target = static_cast<std::int64_t>(static_cast<std::uint64_t>(base) +
                                                static_cast<std::uint64_t>(offset));
  if (target >= WindowStart && target < WindowEnd) {
    WindowOffset = static_cast<std::uint32_t>(target - WindowStart);
    Available = static_cast<std::int32_t>(WindowEnd - target);
    return target;
  }
  LoadWindowAt(target);
  return WindowStart + WindowOffset;
}

}  // namespace hsum
