// md5lanes.cc - the lane loop: messages through the lanes block by block, padded and finished.
#include "digest/md5lanes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace hsum {
namespace {

// Lets the messages in count lanes take turns in the paired lanes, one call
// after another: swaps each paired lane with one of the others, the next ones
// each time. turn carries the count from call to call; swap(a, b) exchanges
// what lanes a and b hold, their states included.
template <class TSwap>
void TakeTurnsInPairedLanes(TSimdLevel level, TLanePairing pairing, std::size_t count,
                            std::size_t& turn, const TSwap& swap) {
  const std::size_t firstPaired = count - PairedLanes(level, count, pairing);
  if (firstPaired == 0 || firstPaired == count) return;
  for (std::size_t lane = firstPaired; lane < count; ++lane) swap(lane, turn++ % firstPaired);
}

// A message in memory, handed to the loop whole.
class TMemoryMessage final : public TLaneMessage {
 public:
  void Start(std::span<const std::uint8_t> bytes, TDigest& digest) {
    Bytes = bytes;
    Digest = &digest;
  }
  bool InLanes() const { return Digest != nullptr; }

  std::span<const std::uint8_t> ReadOn(std::uint64_t most) override {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(most, Bytes.size()));
    const std::span<const std::uint8_t> piece = Bytes.first(count);
    Bytes = Bytes.subspan(count);
    return piece;
  }
  void Compressed(std::uint64_t) override {}
  void Hashed(TDigest digest) override {
    *Digest = std::move(digest);
    Digest = nullptr;
  }
  // A message in memory always has its bytes.
  void Failed() override { Digest = nullptr; }

 private:
  std::span<const std::uint8_t> Bytes;
  TDigest* Digest = nullptr;
};

}  // namespace

TMd5LaneLoop::TMd5LaneLoop(TSimdLevel level, TLanePairing pairing)
    : Level(level), Pairing(pairing), LaneCount(LaneWidth(level)) {
  for (std::size_t i = 0; i < MaxLaneWidth; ++i) Lanes[i] = &Records[i];
}

void TMd5LaneLoop::Add(TLaneMessage& message, std::uint64_t size) {
  if (Active == LaneCount) throw std::length_error("TMd5LaneLoop: every lane is taken");
  TLane& lane = *Lanes[Active];
  lane.Message = &message;
  lane.Size = size;
  lane.Read = lane.Compressed = 0;
  lane.Piece = nullptr;
  lane.PieceStart = lane.PieceEnd = 0;
  lane.TailBlocks = lane.TailDone = 0;
  States.Start(Active);
  ++Active;
}

void TMd5LaneLoop::Step() {
  // A message alone takes every whole block it has at hand: a step for each
  // block cost as much again as the block, and the last long file of a run
  // went on at half the speed of the one-message digest.
  if (Active == 1 && Lanes[0]->TailBlocks == 0 &&
      Lanes[0]->PieceEnd - Lanes[0]->PieceStart >= Md5BlockSize) {
    TLane& lane = *Lanes[0];
    do {
      // Up to the next report of how far it has come.
      const std::size_t toReport =
          (LaneProgressBytes - lane.Compressed % LaneProgressBytes) / Md5BlockSize;
      const std::size_t blocks =
          std::min((lane.PieceEnd - lane.PieceStart) / Md5BlockSize, toReport);
      CompressLaneBlocks(States, 0, lane.Piece + lane.PieceStart, blocks);
      Advance(lane, blocks);
    } while (lane.PieceEnd - lane.PieceStart >= Md5BlockSize);
    return;
  }
  TakeTurnsInPairedLanes(Level, Pairing, Active, Turn, [this](std::size_t a, std::size_t b) {
    std::swap(Lanes[a], Lanes[b]);
    States.Swap(a, b);
  });
  for (std::size_t i = 0; i < Active;) {
    Blocks[i] = NextBlock(*Lanes[i]);
    if (Blocks[i] != nullptr) {
      ++i;
      continue;
    }
    // The last lane's message moves into lane i, which is looked at again.
    TLaneMessage& failed = *Lanes[i]->Message;
    Remove(i);
    failed.Failed();
  }
  const std::size_t firstPaired = Active - PairedLanes(Level, Active, Pairing);
  for (std::size_t i = firstPaired; i < Active; ++i) Following[i] = FollowingBlock(*Lanes[i]);
  CompressLanes(Level, States, Blocks.data(), Following.data(), Active, Pairing);
  // From the last lane down, so that a finished lane takes the last lane's
  // message, which is already counted.
  for (std::size_t i = Active; i-- > 0;) {
    TLane& lane = *Lanes[i];
    const bool tookTwo = i >= firstPaired && Following[i] != nullptr;
    if (!Advance(lane) && !(tookTwo && Advance(lane))) continue;
    TLaneMessage& hashed = *lane.Message;
    TDigest digest = States.Digest(i);
    Remove(i);
    hashed.Hashed(std::move(digest));
  }
}

const std::uint8_t* TMd5LaneLoop::NextBlock(TLane& lane) {
  if (lane.TailBlocks == 0) {
    if (lane.PieceEnd - lane.PieceStart < Md5BlockSize && lane.Read < lane.Size && !ReadOn(lane)) {
      return nullptr;
    }
    if (lane.PieceEnd - lane.PieceStart >= Md5BlockSize) return lane.Piece + lane.PieceStart;
    lane.TailBlocks = BuildPaddedTail({lane.Piece + lane.PieceStart, lane.Piece + lane.PieceEnd},
                                      lane.Size, lane.Tail);
  }
  return lane.Tail.data() + lane.TailDone * Md5BlockSize;
}

bool TMd5LaneLoop::ReadOn(TLane& lane) {
  std::size_t rest = lane.PieceEnd - lane.PieceStart;
  if (rest == 0) {
    const std::span<const std::uint8_t> piece = lane.Message->ReadOn(lane.Size - lane.Read);
    if (piece.empty()) return false;
    lane.Read += piece.size();
    lane.Piece = piece.data();
    lane.PieceStart = 0;
    lane.PieceEnd = piece.size();
    if (lane.PieceEnd >= Md5BlockSize || lane.Read == lane.Size) return true;
    rest = lane.PieceEnd;
  }
  // The rest may already stand in Joined, further on.
  std::memmove(lane.Joined.data(), lane.Piece + lane.PieceStart, rest);
  while (rest < Md5BlockSize && lane.Read < lane.Size) {
    const std::span<const std::uint8_t> more =
        lane.Message->ReadOn(std::min<std::uint64_t>(Md5BlockSize - rest, lane.Size - lane.Read));
    if (more.empty()) return false;
    std::memcpy(lane.Joined.data() + rest, more.data(), more.size());
    rest += more.size();
    lane.Read += more.size();
  }
  lane.Piece = lane.Joined.data();
  lane.PieceStart = 0;
  lane.PieceEnd = rest;
  return true;
}

const std::uint8_t* TMd5LaneLoop::FollowingBlock(const TLane& lane) {
  if (lane.TailBlocks == 0) {
    const bool both = lane.PieceEnd - lane.PieceStart >= 2 * Md5BlockSize;
    return both ? lane.Piece + lane.PieceStart + Md5BlockSize : nullptr;
  }
  return lane.TailBlocks - lane.TailDone == 2 ? lane.Tail.data() + Md5BlockSize : nullptr;
}

bool TMd5LaneLoop::Advance(TLane& lane, std::size_t blocks) {
  if (lane.TailBlocks == 0) {
    lane.PieceStart += blocks * Md5BlockSize;
    lane.Compressed += blocks * Md5BlockSize;
    if (lane.Compressed % LaneProgressBytes == 0) lane.Message->Compressed(lane.Compressed);
    return false;
  }
  return ++lane.TailDone == lane.TailBlocks;
}

void TMd5LaneLoop::Remove(std::size_t i) {
  const std::size_t last = --Active;
  if (i == last) return;
  std::swap(Lanes[i], Lanes[last]);
  States.Copy(last, i);
}

std::vector<TDigest> DigestMessages(TSimdLevel level,
                                    std::span<const std::span<const std::uint8_t>> messages,
                                    TLanePairing pairing) {
  std::vector<TDigest> digests(messages.size());
  TMd5LaneLoop loop(level, pairing);
  // A message leaves its record free when it ends.
  std::array<TMemoryMessage, MaxLaneWidth> records;
  std::size_t next = 0;
  for (;;) {
    for (TMemoryMessage& record : records) {
      if (next == messages.size() || loop.Count() == loop.Width()) break;
      if (record.InLanes()) continue;
      record.Start(messages[next], digests[next]);
      loop.Add(record, messages[next].size());
      ++next;
    }
    if (loop.Count() == 0) return digests;
    loop.Step();
  }
}

}  // namespace hsum
