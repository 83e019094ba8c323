// openbudget.cc - the workers' places among the open files.
#include "run/openbudget.h"

#include <algorithm>

namespace hsum {

std::uint64_t TOpenBudget::Closes() const { return ClosedFiles.load(std::memory_order_seq_cst); }

bool TOpenBudget::TakePlace() {
  std::size_t open = OpenFiles.load(std::memory_order_seq_cst);
  do {
    if (open >= OpenLimit.load(std::memory_order_relaxed)) return false;
  } while (!OpenFiles.compare_exchange_weak(open, open + 1, std::memory_order_seq_cst));
  return true;
}

void TOpenBudget::GiveBackPlace() {
  OpenFiles.fetch_sub(1, std::memory_order_seq_cst);
  // Sequentially consistent with CloseAwaited: either a worker that is about
  // to wait sees this close, or this thread sees that it waits and wakes it.
  ClosedFiles.fetch_add(1, std::memory_order_seq_cst);
  if (!CloseAwaited.load(std::memory_order_seq_cst)) return;
  std::lock_guard<std::mutex> guard(Lock);
  FileClosed.notify_all();
}

bool TOpenBudget::Refused(std::uint64_t& closesSeen) {
  // Tried at once when one of the others closed while it was being opened.
  const std::size_t othersOpen = OpenFiles.load(std::memory_order_seq_cst) - 1;
  const bool closedSince = ClosedFiles.load(std::memory_order_seq_cst) != closesSeen;
  GiveBackPlace();
  if (othersOpen == 0 && !closedSince) return false;
  // One place fewer than were open, for what the rest of the program opens
  // meanwhile (the reporter, the list being checked).
  const std::size_t limit = std::max<std::size_t>(othersOpen, 2) - 1;
  std::size_t current = OpenLimit.load(std::memory_order_relaxed);
  while (limit < current && !OpenLimit.compare_exchange_weak(current, limit)) {
  }
  // The place given back just now is no close to wait for.
  ++closesSeen;
  return true;
}

bool TOpenBudget::WaitForClose(std::uint64_t closesSeen) {
  std::unique_lock<std::mutex> guard(Lock);
  CloseAwaited.store(true, std::memory_order_seq_cst);
  FileClosed.wait(guard, [&] {
    return Stopping || ClosedFiles.load(std::memory_order_seq_cst) != closesSeen ||
           OpenFiles.load(std::memory_order_seq_cst) == 0;
  });
  return !Stopping;
}

void TOpenBudget::Stop() {
  {
    std::lock_guard<std::mutex> guard(Lock);
    Stopping = true;
  }
  FileClosed.notify_all();
}

}  // namespace hsum
