// read_floor.cc - the floor under hsum's time on a tree: its own search, sort,
// open, read and close of every file, on as many threads as hsum would hash
// and list folders with, and no digest; first one after the other, then the reads at once
// with the search, as a run whose workers hash what the search finds. What
// hsum takes beyond this is hashing and output.
//
//   build/read_floor <folder> [threads]
//
// Prints the files, the bytes and the seconds taken, in all and by phase.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "run/filestream.h"
#include "targets/findfiles.h"
#include "targets/paths.h"
#include "targets/pathstore.h"

namespace {

constexpr std::int32_t WindowSize = 0x20000;

// Reads the file at path whole in pieces of the cache stream's window size;
// returns the bytes read.
std::int64_t ReadFile(const std::wstring& path, std::uint8_t* window) {
  const std::unique_ptr<hsum::TStream> file = hsum::OpenInput(path);
  if (!file) return 0;
  file->Size();
  std::int64_t bytes = 0;
  for (std::int32_t read = WindowSize; read == WindowSize;) {
    read = file->Read(window, WindowSize);
    bytes += std::max(read, 0);
  }
  return bytes;
}

// Reads every file of paths, each claimed by one of the threads; returns the
// bytes read.
std::int64_t ReadAll(const std::vector<std::wstring>& paths, int threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::int64_t> total{0};
  const auto work = [&] {
    const auto window = std::make_unique<std::uint8_t[]>(WindowSize);
    std::int64_t bytes = 0;
    for (std::size_t i = next++; i < paths.size(); i = next++)
      bytes += ReadFile(paths[i], window.get());
    total += bytes;
  };
  std::vector<std::thread> workers;
  for (int t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  return total;
}

// The search and the reads at once: the search (and the sort after it) on
// this thread, and threads readers that read the files as they are found.
// The paths go over in batches, and a reader is woken only when one waits: a
// wake-up for each file cost more than reading it. Returns the bytes read.
std::int64_t SearchWhileReading(const std::wstring& pattern, int threads) {
  constexpr std::size_t BatchFiles = 256;
  std::mutex lock;
  std::condition_variable offered;
  std::deque<std::vector<std::wstring>> queue;
  int waiting = 0;
  bool searched = false;
  std::atomic<std::int64_t> total{0};
  const auto work = [&] {
    const auto window = std::make_unique<std::uint8_t[]>(WindowSize);
    std::int64_t bytes = 0;
    for (;;) {
      std::vector<std::wstring> batch;
      {
        std::unique_lock<std::mutex> guard(lock);
        ++waiting;
        offered.wait(guard, [&] { return searched || !queue.empty(); });
        --waiting;
        if (queue.empty()) break;
        batch = std::move(queue.front());
        queue.pop_front();
      }
      for (const std::wstring& path : batch) bytes += ReadFile(path, window.get());
    }
    total += bytes;
  };
  std::vector<std::wstring> batch;
  const auto offer = [&] {
    if (batch.empty()) return;
    bool wake = false;
    {
      const std::lock_guard<std::mutex> guard(lock);
      queue.push_back(std::move(batch));
      wake = waiting > 0;
    }
    batch.clear();
    if (wake) offered.notify_one();
  };
  std::vector<std::thread> readers;
  for (int t = 0; t < threads; ++t) readers.emplace_back(work);
  hsum::TPathStore found;
  hsum::FindFiles(
      pattern,
      [&](const std::wstring& folder, const hsum::TFolderEntry& file) {
        found.Add(folder, file.Name);
        batch.push_back(folder + file.Name);
        if (batch.size() == BatchFiles) offer();
      },
      hsum::sfPlain, true, {}, hsum::platform::nmMask, {}, threads);
  offer();
  found.Sort(hsum::UserPathOrder(), threads);
  {
    const std::lock_guard<std::mutex> guard(lock);
    searched = true;
  }
  offered.notify_all();
  for (std::thread& reader : readers) reader.join();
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
  const int threads = argc > 2 ? std::stoi(argv[2]) : hsum::platform::ProcessorCount();
  const std::wstring pattern = hsum::AddTrailingDelimiter(hsum::ExpandPath(arguments.at(0))) + L"*";
  const auto start = std::chrono::steady_clock::now();
  hsum::TPathStore found;
  hsum::FindFiles(
      pattern,
      [&found](const std::wstring& folder, const hsum::TFolderEntry& file) {
        found.Add(folder, file.Name);
      },
      hsum::sfPlain, true, {}, hsum::platform::nmMask, {}, threads);
  found.Sort(hsum::UserPathOrder(), threads);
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
  // The floor of a run whose workers read what the search finds at once.
  const auto overlapStart = std::chrono::steady_clock::now();
  const std::int64_t overlapBytes = SearchWhileReading(pattern, threads);
  const std::chrono::duration<double> overlap = std::chrono::steady_clock::now() - overlapStart;
  std::printf("search and reads at once: %lld bytes, %.3f s\n",
              static_cast<long long>(overlapBytes), overlap.count());
  return 0;
}
