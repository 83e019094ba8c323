// openbudget.h - how many files the workers may hold open at once, lowered
// when the system runs out of descriptors.
//
// A worker takes a place before it opens a file and gives it back once the
// file is closed or did not open. An open that finds the process out of
// descriptors (platform::IsTooManyOpenFiles) while the pool's own files hold
// some lowers the budget to fewer than were open, and the file waits for one
// of them to close; it fails only when none of the pool's files is open.
#ifndef HSUM_RUN_OPENBUDGET_H_
#define HSUM_RUN_OPENBUDGET_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace hsum {

class TOpenBudget {
 public:
  TOpenBudget() = default;
  TOpenBudget(const TOpenBudget&) = delete;
  TOpenBudget& operator=(const TOpenBudget&) = delete;

  // How many places have been given back so far: read before TakePlace, for
  // Refused and WaitForClose to tell a close since.
  std::uint64_t Closes() const;
  // Takes a place for a file about to be opened; false when the budget is
  // spent.
  bool TakePlace();
  // Gives back a place that TakePlace took: the file closed, or did not open.
  void GiveBackPlace();
  // Gives back the place of a file whose open found no descriptor free, and
  // lowers the budget. True when the file is to wait for one of the pool's
  // own files to close (WaitForClose with closesSeen) and be tried again;
  // false when nothing of the pool's can free one, and the file fails.
  bool Refused(std::uint64_t& closesSeen);
  // Waits until a place has been given back since Closes was closesSeen, or
  // no file is open; false when the budget stops first.
  bool WaitForClose(std::uint64_t closesSeen);
  // Ends every wait for a close.
  void Stop();

 private:
  std::atomic<std::size_t> OpenFiles{0};
  std::atomic<std::size_t> OpenLimit{static_cast<std::size_t>(-1)};
  std::atomic<std::uint64_t> ClosedFiles{0};
  // True once a worker has waited for a close: from then on a close takes the
  // lock to wake it. Written with Lock held.
  std::atomic<bool> CloseAwaited{false};
  std::mutex Lock;
  std::condition_variable FileClosed;
  // Guarded by Lock.
  bool Stopping = false;
};

}  // namespace hsum

#endif  // HSUM_RUN_OPENBUDGET_H_
