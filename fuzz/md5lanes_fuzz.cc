// md5lanes_fuzz.cc - fuzzes the MD5 lanes with sets of messages, at every level the processor has.
//
// The input is a message count (one byte), a 16-bit length for each message,
// then the bytes that the messages are cut from: each starts where the one
// before it ended, wrapping to the start, and is cut short at the end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "digest/idhash.h"
#include "digest/md5lanes.h"
#include "fuzz/fuzz_input.h"
#include "streams/memstream.h"

namespace {

using hsum::fuzz::Expect;

// Enough messages for every lane of the widest level twice over, so that
// lanes take new messages and the last ones run at smaller counts.
constexpr unsigned MaxMessages = 2 * hsum::MaxLaneWidth + 7;

std::vector<std::span<const std::uint8_t>> CutMessages(const std::uint8_t* data, std::size_t size) {
  hsum::fuzz::TFuzzInput input(data, size);
  const unsigned count = input.Take<std::uint8_t>() % (MaxMessages + 1);
  std::vector<std::size_t> lengths;
  for (unsigned i = 0; i < count; ++i) lengths.push_back(input.Take<std::uint16_t>());
  const std::size_t header = std::min<std::size_t>(size, 1 + 2 * std::size_t{count});
  const std::span<const std::uint8_t> pool(data + header, size - header);

  std::vector<std::span<const std::uint8_t>> messages;
  std::size_t start = 0;
  for (const std::size_t length : lengths) {
    if (start > pool.size()) start = 0;
    const std::span<const std::uint8_t> message =
        pool.subspan(start, std::min(length, pool.size() - start));
    messages.push_back(message);
    start += message.size();
  }
  return messages;
}

std::string Hex(const hsum::TDigest& digest) {
  std::string hex;
  for (const std::uint8_t b : digest) {
    hex += "0123456789abcdef"[b >> 4];
    hex += "0123456789abcdef"[b & 0x0F];
  }
  return hex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto messages = CutMessages(data, size);
  std::vector<hsum::TDigest> expected;
  hsum::TIdHashMessageDigest5 scalar;
  for (const auto& message : messages) {
    hsum::TMemoryStream stream(std::vector<std::uint8_t>(message.begin(), message.end()));
    expected.push_back(scalar.DigestStream(stream));
  }

  const hsum::TSimdLevel best = hsum::BestSimdLevel();
  for (const hsum::TSimdLevel level : {hsum::slScalar, hsum::slAvx2, hsum::slAvx512}) {
    if (level > best) continue;
    const std::vector<hsum::TDigest> digests = hsum::DigestMessages(level, messages);
    const std::string where = std::string(hsum::SimdLevelName(level)) + ", " +
                              std::to_string(messages.size()) + " messages";
    Expect(digests.size() == messages.size(), "one digest per message", where);
    for (std::size_t i = 0; i < digests.size(); ++i) {
      Expect(digests[i] == expected[i], "the lanes give the scalar digest",
             where + "; message " + std::to_string(i) + " of " +
                 std::to_string(messages[i].size()) + " bytes: " + Hex(digests[i]) +
                 " instead of " + Hex(expected[i]));
    }
  }

  // The input's first bytes as a level's name: never above the best level,
  // and a name that is no level's gets the best.
  const std::string_view request(reinterpret_cast<const char*>(data),
                                 std::min<std::size_t>(size, 8));
  const hsum::TSimdChoice choice = hsum::ChooseSimdLevel(request, best);
  Expect(choice.Level <= best, "the chosen level is never above the best",
         "request " + std::string(request));
  Expect(choice.Result != hsum::rrUnknown || choice.Level == best,
         "an unknown request gets the best level", "request " + std::string(request));
  return 0;
}
