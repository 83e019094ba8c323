// read_floor.cc - the floor under hsum's time on a tree: its own search, sort,
// open, read and close of every file, on as many threads as hsum would hash
// with, and no digest. What hsum takes beyond this is hashing and output.
//
//   build/read_floor <folder> [threads]
//
// Prints the files, the bytes and the seconds taken, in all and by phase.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "run/filestream.h"
#include "targets/pathstore.h"
#include "platform/platform.h"
#include "targets/findfiles.h"
#include "targets/paths.h"

namespace {

// Reads every file of paths, each claimed by one of the threads, in pieces of
// the cache stream's window size; returns the bytes read.
std::int64_t ReadAll(const std::vector<std::wstring>& paths, int threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::int64_t> total{0};
  const auto work = [&] {
    constexpr std::int32_t windowSize = 0x20000;
    const auto window = std::make_unique<std::uint8_t[]>(windowSize);
    std::int64_t bytes = 0;
    for (std::size_t i = next++; i < paths.size(); i = next++) {
      const std::unique_ptr<hsum::TStream> file = hsum::OpenInput(paths[i]);
      if (!file) continue;
      file->Size();
      for (std::int32_t read = windowSize; read == windowSize;) {
        read = file->Read(window.get(), windowSize);
        bytes += std::max(read, 0);
      }
    }
    total += bytes;
  };
  std::vector<std::thread> workers;
  for (int t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [threads]\n", argv[0]);
    return 2;
  }
  hsum::platform::StartProcess(argc, argv);
  const std::vector<std::wstring> arguments = hsum::platform::ArgumentList();
  const int threads = argc > 2 ? std::stoi(argv[2]) : std::min(hsum::platform::ProcessorCount(), 8);
  const auto start = std::chrono::steady_clock::now();
  hsum::TPathStore found;
  hsum::FindFiles(
      hsum::AddTrailingDelimiter(hsum::ExpandPath(arguments.at(0))) + L"*",
      [&found](const std::wstring& folder, const std::wstring& name) { found.Add(folder, name); },
      hsum::sfPlain, true);
  found.Sort();
  std::vector<std::wstring> paths;
  paths.reserve(found.Size());
  for (std::size_t i = 0; i < found.Size(); ++i) paths.push_back(found.Path(i));
  const auto searched = std::chrono::steady_clock::now();
  const std::int64_t bytes = ReadAll(paths, threads);
  const auto end = std::chrono::steady_clock::now();
  const std::chrono::duration<double> search = searched - start;
  const std::chrono::duration<double> reads = end - searched;
  std::printf("%zu files, %lld bytes, %.3f s: search and sort %.3f s, reads %.3f s\n", paths.size(),
              static_cast<long long>(bytes), std::chrono::duration<double>(end - start).count(),
              search.count(), reads.count());
  return 0;
}
