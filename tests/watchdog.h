// watchdog.h - a deadline for a stretch of a test that may hang, such as a
// run of the hash pool whose workers and reporter wait for each other.
#ifndef HSUM_TESTS_WATCHDOG_H_
#define HSUM_TESTS_WATCHDOG_H_

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace hsum::testing_support {

// How long a watched stretch may take: many times what it takes on a busy
// machine, and still far below the tests' own time limit. The sanitizers slow
// the hashing down many times over.
#if defined(HSUM_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::seconds WatchedDeadline{90};
#else
inline constexpr std::chrono::seconds WatchedDeadline{10};
#endif

// Ends the process with a message on the standard error when it is not
// destroyed within the deadline after it was made. A thread that hangs in a
// wait can be neither stopped nor joined, so a failed expectation would only
// hand the hang on to the end of the test: aborting at once turns a hang into
// a failure within seconds that names what hung.
class TWatchdog {
 public:
  explicit TWatchdog(std::string what, std::chrono::seconds deadline = WatchedDeadline)
      : What(std::move(what)), Deadline(deadline), Thread([this] { Watch(); }) {}

  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> guard(Lock);
      Done = true;
    }
    Finished.notify_one();
    Thread.join();
  }

  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

 private:
  void Watch() {
    std::unique_lock<std::mutex> guard(Lock);
    if (Finished.wait_for(guard, Deadline, [this] { return Done; })) return;
    std::fprintf(stderr, "\n%s did not finish within %lld seconds: it hangs\n", What.c_str(),
                 static_cast<long long>(Deadline.count()));
    std::fflush(stderr);
    std::abort();
  }

  const std::string What;
  const std::chrono::seconds Deadline;
  std::mutex Lock;
  std::condition_variable Finished;
  bool Done = false;
  // Last, so that it starts once the rest is there.
  std::thread Thread;
};

}  // namespace hsum::testing_support

#endif  // HSUM_TESTS_WATCHDOG_H_
