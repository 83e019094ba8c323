// openbudget_test.cc - the places among the open files: how a refused open
// lowers the budget, when a file waits for a close and when it fails.
#include "run/openbudget.h"

#include <gtest/gtest.h>

#include <future>

#include "tests/watchdog.h"

namespace hsum {
namespace {

using testing_support::TWatchdog;

// A refusal with three of the pool's files open leaves room for two: one
// fewer than were open, for what the rest of the program opens meanwhile.
TEST(OpenBudgetTest, ARefusedOpenLowersTheBudgetBelowTheFilesOpen) {
  TOpenBudget budget;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(budget.TakePlace());
  std::uint64_t closesSeen = budget.Closes();
  ASSERT_TRUE(budget.TakePlace());
  EXPECT_TRUE(budget.Refused(closesSeen));
  EXPECT_FALSE(budget.TakePlace());
  budget.GiveBackPlace();
  EXPECT_FALSE(budget.TakePlace());
  budget.GiveBackPlace();
  EXPECT_TRUE(budget.TakePlace());
  EXPECT_FALSE(budget.TakePlace());
}

// A file refused while none of the pool's files is open fails, as nothing
// of the pool's could free a descriptor; one that another file's close
// overtook is tried again.
TEST(OpenBudgetTest, ARefusalFailsOnlyWhenNoFileOfThePoolCouldCloseForIt) {
  TOpenBudget alone;
  std::uint64_t closesSeen = alone.Closes();
  ASSERT_TRUE(alone.TakePlace());
  EXPECT_FALSE(alone.Refused(closesSeen));
  EXPECT_TRUE(alone.TakePlace());

  TOpenBudget overtaken;
  ASSERT_TRUE(overtaken.TakePlace());
  closesSeen = overtaken.Closes();
  ASSERT_TRUE(overtaken.TakePlace());
  overtaken.GiveBackPlace();
  EXPECT_TRUE(overtaken.Refused(closesSeen));
}

// A file that waits for a close is woken by the next one, at once when none
// is open any more, and by a stop.
TEST(OpenBudgetTest, AWaitForACloseEndsAtTheNextCloseOrAStop) {
  const TWatchdog watchdog("a wait for a close");
  TOpenBudget budget;
  ASSERT_TRUE(budget.TakePlace());
  ASSERT_TRUE(budget.TakePlace());
  std::uint64_t closesSeen = budget.Closes();
  ASSERT_TRUE(budget.TakePlace());
  ASSERT_TRUE(budget.Refused(closesSeen));
  std::future<bool> waiting = std::async(
      std::launch::async, [&budget, closesSeen] { return budget.WaitForClose(closesSeen); });
  budget.GiveBackPlace();
  EXPECT_TRUE(waiting.get());

  budget.GiveBackPlace();
  EXPECT_TRUE(budget.WaitForClose(budget.Closes()));

  ASSERT_TRUE(budget.TakePlace());
  closesSeen = budget.Closes();
  waiting = std::async(std::launch::async,
                       [&budget, closesSeen] { return budget.WaitForClose(closesSeen); });
  budget.Stop();
  EXPECT_FALSE(waiting.get());
}

}  // namespace
}  // namespace hsum
