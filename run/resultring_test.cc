// resultring_test.cc - the slots' hand-over on its own: the order of claims,
// the room that follows the reporter, and every way a reporter asleep on a
// ready file is woken. The reporter waits an hour each time, under a
// watchdog: a wake-up that does not come is a hang, ended within seconds.
#include "run/resultring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/watchdog.h"

namespace hsum {
namespace {

using testing_support::TWatchdog;

constexpr std::uint32_t AnHour = 3600 * 1000;

// A clock that stands still unless a test moves it, so that only the rule
// under test can wake the reporter.
std::atomic<std::int64_t> FakeMicroseconds{0};
std::int64_t FakeClock() { return FakeMicroseconds.load(); }

std::vector<std::size_t> AllClaims(TResultRing& ring) {
  std::vector<std::size_t> claims;
  while (const std::optional<std::size_t> index = ring.Claim()) claims.push_back(*index);
  return claims;
}

TEST(ResultRingTest, ClaimsTheFilesToHashFirstThenTheOthersInOrder) {
  const struct {
    std::size_t Count;
    std::vector<std::size_t> First;
    std::vector<std::size_t> Claims;
  } cases[] = {
      {0, {}, {}},
      {3, {}, {0, 1, 2}},
      {6, {4, 1}, {4, 1, 0, 2, 3, 5}},
      {4, {0, 3}, {0, 3, 1, 2}},
      {3, {2, 1, 0}, {2, 1, 0}},
  };
  for (const auto& c : cases) {
    TResultRing ring(c.Count, 2, c.First);
    EXPECT_EQ(ring.UnclaimedFiles(), c.Count);
    EXPECT_EQ(AllClaims(ring), c.Claims) << c.Count << " files, " << c.First.size() << " first";
    EXPECT_EQ(ring.UnclaimedFiles(), 0u);
    EXPECT_FALSE(ring.Claim());
  }
}

// Publishes the files from from up to (not including) end as hashed, and has
// the reporter await each of them and then end, as it moves on.
void ReportFiles(TResultRing& ring, std::size_t from, std::size_t end) {
  for (std::size_t i = from; i < end; ++i) {
    ring.Publish(i, fsHashed);
    ASSERT_TRUE(IsFinished(ring.Await(i, true, AnHour).State.load()));
  }
  ring.Await(end, false, 0);
}

// A file has room while it lies fewer than the slots after the file the
// reporter awaits; a file to hash first always has. A worker that waits for
// room is woken when there is room for half the slots more, or when the ring
// stops.
TEST(ResultRingTest, RoomFollowsTheReporter) {
  TResultRing ring(20, 4, {15});
  EXPECT_TRUE(ring.HasRoom(3));
  EXPECT_FALSE(ring.HasRoom(4));
  EXPECT_TRUE(ring.HasRoom(15));
  ReportFiles(ring, 0, 2);
  EXPECT_TRUE(ring.HasRoom(5));
  EXPECT_FALSE(ring.HasRoom(6));

  const TWatchdog watchdog("a worker waiting for room");
  // File 7 has room once the reporter is at file 4; its worker is woken at
  // file 6, with room for two files more.
  std::future<bool> waiting =
      std::async(std::launch::async, [&ring] { return ring.WaitForRoom(7); });
  ReportFiles(ring, 2, 6);
  EXPECT_TRUE(waiting.get());
  EXPECT_TRUE(ring.HasRoom(9));
  EXPECT_FALSE(ring.HasRoom(10));

  std::future<bool> stopped =
      std::async(std::launch::async, [&ring] { return ring.WaitForRoom(19); });
  ring.Stop();
  EXPECT_FALSE(stopped.get());
}

// The ways a reporter asleep on file 0 is woken once it is ready, with the
// clock at a standstill. Ring of 8 slots: a batch is 4 files.
TEST(ResultRingTest, AReporterAsleepIsWokenOnceItsFileIsReady) {
  constexpr std::int64_t longFile = std::int64_t{4} << 20;
  const struct {
    const char* Name;
    bool UntilDone;
    // What the workers do, after the reporter has had time to fall asleep.
    void (*Act)(TResultRing& ring);
  } cases[] = {
      {"a worker that will publish no more for a while", true,
       [](TResultRing& ring) {
         ring.Publish(0, fsHashed);
         ring.Nudge(true);
       }},
      {"the file that ends the batch was done before", true,
       [](TResultRing& ring) {
         ring.Publish(4, fsHashed);
         ring.Publish(0, fsHashed);
       }},
      {"a file beyond the batch is done after", true,
       [](TResultRing& ring) {
         ring.Publish(0, fsOpenFailed);
         ring.Publish(5, fsHashed);
       }},
      {"a long file done", true,
       [](TResultRing& ring) {
         ring.SlotOf(0).Size = longFile;
         ring.Publish(0, fsHashed);
       }},
      {"a long file opened", false,
       [](TResultRing& ring) {
         ring.SlotOf(0).Size = longFile;
         ring.Publish(0, fsOpened);
       }},
      {"data of unknown length opened", false,
       [](TResultRing& ring) {
         ring.SlotOf(0).Size = -1;
         ring.Publish(0, fsOpened);
       }},
      {"a worker hashing on once the reporter has slept a while", true,
       [](TResultRing& ring) {
         ring.Publish(0, fsReadFailed);
         ring.Nudge(false);
         FakeMicroseconds += 1000000;
         ring.Nudge(false);
       }},
  };
  for (const auto& c : cases) {
    const TWatchdog watchdog(c.Name);
    TResultRing ring(100, 8, {}, &FakeClock);
    std::future<int> reporter = std::async(std::launch::async, [&ring, &c] {
      return ring.Await(0, c.UntilDone, AnHour).State.load();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.Act(ring);
    EXPECT_NE(reporter.get(), fsWaiting) << c.Name;
  }
}

// A worker that waits for room can only be given it by the reporter: the
// reporter's file wakes it, whether it is finished before the worker waits
// or after.
TEST(ResultRingTest, AWorkerWaitingForRoomHasTheReporterWoken) {
  for (const bool finishedFirst : {false, true}) {
    const std::string name = finishedFirst ? "finished first" : "finished while the worker waits";
    const TWatchdog watchdog(name);
    TResultRing ring(100, 8, {}, &FakeClock);
    std::future<int> reporter = std::async(
        std::launch::async, [&ring] { return ring.Await(0, true, AnHour).State.load(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (finishedFirst) ring.Publish(0, fsHashed);
    std::future<bool> worker =
        std::async(std::launch::async, [&ring] { return ring.WaitForRoom(8); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!finishedFirst) ring.Publish(0, fsHashed);
    EXPECT_EQ(reporter.get(), fsHashed) << name;
    ring.Stop();
    worker.get();
  }
}

// A ring that stops ends the reporter's wait for a file that never comes.
TEST(ResultRingTest, StoppingEndsTheReportersWait) {
  const TWatchdog watchdog("a stopped ring");
  TResultRing ring(10, 4, {});
  std::future<int> reporter =
      std::async(std::launch::async, [&ring] { return ring.Await(0, true, AnHour).State.load(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ring.Stop();
  EXPECT_EQ(reporter.get(), fsWaiting);
}

}  // namespace
}  // namespace hsum
