// checklist_bench.cc - the cost of reading a sum list to be checked, and of
// grouping its lines by the files they name, per line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "check/groups.h"
#include "check/names.h"
#include "lists/checklist.h"
#include "streams/memstream.h"

namespace hsum {
namespace {

constexpr int ListLines = 100000;

// md5sum's lines for ListLines files of a tree like /usr/include's, made once.
const std::vector<std::uint8_t>& Md5sumListBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    std::uint32_t seed = 20240601;
    for (int line = 0; line < ListLines; ++line) {
      for (int digit = 0; digit < 32; ++digit) {
        seed = seed * 1664525 + 1013904223;
        text += Digits[seed >> 28];
      }
      text += "  /usr/include/x86_64-linux-gnu/bits/folder" + std::to_string(line % 97) +
              "/header_" + std::to_string(line) + ".h\n";
    }
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }();
  return bytes;
}

// The whole list read as a check reads it: in chunks, handed over in batches.
void BM_ReadMd5sumList(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = Md5sumListBytes();
  std::int64_t entries = 0;
  for (auto _ : state) {
    TMemoryStream stream(bytes);
    TCheckList list;
    ReadCheckListInto(list, stream, ListChunkBytes, [](TCheckList&) { return true; });
    entries = list.EntryCount;
    benchmark::DoNotOptimize(list.Entries.size());
  }
  if (entries != ListLines) state.SkipWithError("not every line became an entry");
  state.SetItemsProcessed(state.iterations() * ListLines);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadMd5sumList)->Unit(benchmark::kMillisecond);

// Each batch grouped as a check groups it before its first file is hashed:
// the names resolved from the list's folder, each file once in the path store.
void BM_GroupMd5sumBatches(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = Md5sumListBytes();
  const TMd5sumNames names(L"/srv/lists/");
  std::int64_t groups = 0;
  for (auto _ : state) {
    TMemoryStream stream(bytes);
    TCheckList list;
    groups = 0;
    ReadCheckListInto(list, stream, ListChunkBytes, [&](TCheckList& batch) {
      TLineGroups grouped(batch);
      grouped.GroupMd5sumLines(names, [](std::int64_t) {});
      groups += grouped.Count();
      return true;
    });
  }
  if (groups != ListLines) state.SkipWithError("not every line became a group");
  state.SetItemsProcessed(state.iterations() * ListLines);
}
BENCHMARK(BM_GroupMd5sumBatches)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hsum
